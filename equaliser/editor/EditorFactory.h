// The seam between the equaliser plug-in and its editor. EqualiserEdit makes
// its editor through createEqualiserEditor and passes parameter changes on
// through forwardToEqualiserEditor; the editor's own sources implement both.
#pragma once

#include "shell/AEffect.h"

class AEffEditor;
class Equaliser;

struct EqualiserEditorCreation {
    AEffEditor* editor;  // null when there is none
    bool outOfMemory;    // the build has an editor but it could not be made
};

// Creates the editor of an effect under construction. EqualiserEdit attaches
// the editor it gets (has-editor flag) and the effect deletes it.
EqualiserEditorCreation createEqualiserEditor(Equaliser& effect);

// Tells an editor made by createEqualiserEditor that a parameter changed.
void forwardToEqualiserEditor(AEffEditor* editor, VstInt32 index, float value);
