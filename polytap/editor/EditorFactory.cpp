#include "EditorFactory.h"

namespace polytap {

// No editor yet: the plug-in runs without one and reports none to the host.
EditorParts createEditor(PolytapPlugin& plugin)
{
    (void)plugin;
    return EditorParts();
}

} // namespace polytap
