// The seam between the equaliser plug-in and its editor: EqualiserEdit makes
// its editor through createEqualiserEditor, which the editor's own sources
// implement, and tells it of parameter changes through the kit's editor base.
#pragma once

class AEffGUIEditor;
class Equaliser;

struct EqualiserEditorCreation {
    AEffGUIEditor* editor; // null when there is none
    bool outOfMemory;      // the build has an editor but it could not be made
};

// Creates the editor of an effect under construction. EqualiserEdit attaches
// the editor it gets (has-editor flag) and the effect deletes it.
EqualiserEditorCreation createEqualiserEditor(Equaliser& effect);
