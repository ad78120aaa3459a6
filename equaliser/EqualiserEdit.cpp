#include "EqualiserEdit.h"

#include "editor/EditorFactory.h"
#include "shell/kit/GUIEditor.h"

bool equaliserOutOfMemory = false;

EqualiserEdit::EqualiserEdit(audioMasterCallback audioMaster) : Equaliser(audioMaster)
{
    // Not the engine's 'VEQ1': hosts and saved sessions know VandrelEQ by this one.
    setUniqueID(fourCharCode('v', 'E', 'Q', '1'));
    const EqualiserEditorCreation created = createEqualiserEditor(*this);
    gui = created.editor;
    if (gui)
        setEditor(gui);
    else if (created.outOfMemory)
        equaliserOutOfMemory = true;
}

EqualiserEdit::~EqualiserEdit()
{
    // The editor reads this effect's filters: it goes while they still exist.
    setEditor(nullptr);
    delete gui;
}

void EqualiserEdit::setParameter(VstInt32 index, float value)
{
    Equaliser::setParameter(index, value);
    if (gui)
        gui->setParameter(index, value);
}
