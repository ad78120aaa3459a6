// A build whose editor cannot be made the first time it is asked for (as when
// memory runs out) and that has no editor afterwards.
#include "equaliser/editor/EditorFactory.h"

namespace {
int requests = 0;
}

EqualiserEditorCreation createEqualiserEditor(Equaliser& effect)
{
    (void)effect;
    return {nullptr, ++requests == 1};
}
