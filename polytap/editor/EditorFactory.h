// Where the plug-in meets its editor: how the editor is made. The plug-in
// works without one (the factory may give none) and tells the one it has of
// every parameter change through the kit's editor base, from any thread.
#pragma once

class AEffGUIEditor;
class PolytapPlugin;

namespace polytap {

// The editor, or null; the plug-in hands it to the interface base, which owns and deletes it.
AEffGUIEditor* createEditor(PolytapPlugin& plugin);

} // namespace polytap
