#include "EqualiserEdit.h"

#include "editor/EditorFactory.h"

bool equaliserOutOfMemory = false;

EqualiserEdit::EqualiserEdit(audioMasterCallback audioMaster) : Equaliser(audioMaster)
{
    setUniqueID(fourCharCode('v', 'E', 'Q', '1'));
    const EqualiserEditorCreation created = createEqualiserEditor(*this);
    if (created.editor)
        setEditor(created.editor);
    else if (created.outOfMemory)
        equaliserOutOfMemory = true;
}

EqualiserEdit::~EqualiserEdit()
{
    // The editor reads this effect's filters: it goes while they still exist.
    AEffEditor* own = editor;
    setEditor(nullptr);
    delete own;
}

void EqualiserEdit::setParameter(VstInt32 index, float value)
{
    Equaliser::setParameter(index, value);
    if (editor)
        forwardToEqualiserEditor(editor, index, value);
}
