// Where the plug-in meets its editor: how the editor is made and what the
// plug-in tells it. The plug-in works without one (the factory may give none).
#pragma once

#include "shell/AEffect.h"

class AEffEditor;
class PolytapPlugin;

namespace polytap {

// Called by the plug-in from any thread, the audio thread included (modulators
// change parameters there), whether or not the editor's window is open.
class EditorNotifications {
public:
    // Every parameter change, numbers outside the parameter range included.
    virtual void setParameter(VstInt32 number, float value) = 0;
    // The channel counts changed: the routing menus list other places now.
    virtual void rebuildRoutingMenus() = 0;

protected:
    ~EditorNotifications() = default;
};

// One editor object seen through both of its faces: the plug-in hands
// `editor` to the interface base (which owns and deletes it) and notifies
// through `notifications`. Both are null when there is no editor.
struct EditorParts {
    AEffEditor* editor = nullptr;
    EditorNotifications* notifications = nullptr;
};

EditorParts createEditor(PolytapPlugin& plugin);

} // namespace polytap
