// This build has no editor: the plug-in runs without one, which is not a failure.
#include "EditorFactory.h"

EqualiserEditorCreation createEqualiserEditor(Equaliser& effect)
{
    (void)effect;
    return {nullptr, false};
}

void forwardToEqualiserEditor(AEffEditor* editor, VstInt32 index, float value)
{
    (void)editor;
    (void)index;
    (void)value;
}
