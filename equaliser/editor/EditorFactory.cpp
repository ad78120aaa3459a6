/*
 * Creates the editor without throwing and reports a null result as out of memory.
 */
#include "EditorFactory.h"

#include <new>

#include "EqualiserEditor.h"

EqualiserEditorCreation createEqualiserEditor(Equaliser& effect)
{
    EqualiserEditor* editor = new (std::nothrow) EqualiserEditor(&effect);
    return {editor, editor == nullptr};
}
