/*
 * Creates the plug-in's editor, giving null when its allocation fails.
 */
#include "EditorFactory.h"

#include <new>

#include "PolytapEditor.h"

namespace polytap {

AEffGUIEditor* createEditor(PolytapPlugin& plugin)
{
    return new (std::nothrow) PolytapEditor(&plugin);
}

} // namespace polytap
