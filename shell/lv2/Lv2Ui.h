// The plug-in's own editor as an LV2 X11 user interface. It reaches the
// plug-in object through the host's instance-access feature and opens the
// editor in a window of its own inside the host's parent window; without
// instance-access (or a parent) there is no UI, and the plug-in runs without it.
#pragma once

#include <lv2/ui/ui.h>

#include "platform/Window.h"
#include "shell/lv2/Lv2Plugin.h"

namespace shell::lv2 {

// The descriptor of the library's one UI, for the plug-in of that URI.
const LV2UI_Descriptor* uiDescriptor(const char* pluginUri);

class Lv2Ui final : public AttachedUi {
public:
    static Lv2Ui* create(const char* pluginUri, LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features);
    ~Lv2Ui();
    Lv2Ui(const Lv2Ui&) = delete;
    Lv2Ui& operator=(const Lv2Ui&) = delete;

    // Non-zero once the UI has nothing left to show.
    int idle();
    // The host's size for the UI: the editors have one size, and only that one is taken (0).
    int resize(int width, int height);
    // The plug-in is going away before its UI: close the editor now.
    void detach() override;

private:
    Lv2Ui(Lv2Effect* effect, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch);
    bool open(platform::NativeWindow parent, const LV2UI_Resize* hostResize);
    void passEditsOn();

    Lv2Effect* effect_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Touch* touch_;
    platform::WindowHandle window_ = nullptr;
    bool editorOpen_ = false;
    bool counted_ = false; // among the windows that keep the window class registered
};

} // namespace shell::lv2
