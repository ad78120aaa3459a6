#include "SuitePlugins.h"

namespace stress {

namespace {

constexpr const char* kParentClass = "StressHostWindow";

} // namespace

EditorParent& EditorParent::instance()
{
    static EditorParent parent;
    return parent;
}

EditorParent::EditorParent()
{
    if (!server_.start())
        return;
    if (!platform::registerWindowClass(kParentClass, platform::defaultProcedure, nullptr))
        return;
    window_ = platform::createWindow(kParentClass, nullptr, platform::WindowKind::kTopLevel, nullptr, 0, 0, 800, 600);
    if (window_)
        platform::showWindow(window_);
}

EditorParent::~EditorParent()
{
    if (window_) {
        platform::destroyWindow(window_);
        platform::unregisterWindowClass(kParentClass, nullptr);
    }
}

} // namespace stress
