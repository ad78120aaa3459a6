/*
 * Builds the single shared editor parent on first use, with a window only if the X server started.
 */
#include "SuitePlugins.h"

namespace stress {

EditorParent& EditorParent::instance()
{
    static EditorParent parent;
    return parent;
}

EditorParent::EditorParent()
{
    if (server_.start())
        window_.reset(new ParentWindow());
}

} // namespace stress
