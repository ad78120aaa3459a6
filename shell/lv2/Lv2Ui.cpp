/*
 * Shows a plug-in's own editor in a child window of the window an LV2 host supplies, and sends the
 * edits made there back as port writes. The host enters through the descriptor's functions, which
 * cast its handle to Lv2Ui; creation checks the features, then makes the window, then opens the
 * editor in it. While the editor is open the instance's ui pointer refers to this object, which
 * limits an instance to one editor. Each idle call runs the editor and then collects its edits.
 * All windows share one window class, counted under a lock.
 */
#include "shell/lv2/Lv2Ui.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include <lv2/instance-access/instance-access.h>

#include "shell/Module.h"

namespace shell::lv2 {

namespace {

// The editor's host window: the editor's size, covered by the editor, so it draws nothing itself.
const char kWindowClass[] = "VandrelLv2Editor";
// Hosts may run the UIs of one library on several threads: the count and the
// class's registration change together, under the lock.
std::mutex classLock;
int windowsOpen = 0; // of this library; the class lives while one is open

// The descriptor keeps a pointer into this string's buffer, so the text must stay unchanged once
// the descriptor is built.
std::string uiUriText;
std::string pluginUriText;

// Walks the null-terminated list, which may itself be null. Presence is reported apart from the
// data, so a feature given with null data still counts as present.
const void* feature(const LV2_Feature* const* features, const char* uri, bool& present)
{
    present = false;
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) {
            present = true;
            return (*f)->data;
        }
    return nullptr;
}

const void* feature(const LV2_Feature* const* features, const char* uri)
{
    bool present;
    return feature(features, uri, present);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    return Lv2Ui::create(pluginUri, write, controller, widget, features);
}

void cleanup(LV2UI_Handle ui) { delete static_cast<Lv2Ui*>(ui); }

int idle(LV2UI_Handle ui) { return static_cast<Lv2Ui*>(ui)->idle(); }

int resize(LV2UI_Feature_Handle ui, int width, int height)
{
    return static_cast<Lv2Ui*>(ui)->resize(width, height);
}

const void* extensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface = {idle};
    static const LV2UI_Resize resizeInterface = {nullptr, resize};
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (uri && std::strcmp(uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

} // namespace

// Call once: the static descriptor takes the string's buffer on the first call, so both texts are
// assigned before it is built.
const LV2UI_Descriptor* uiDescriptor(const char* pluginUri)
{
    pluginUriText = pluginUri;
    uiUriText = uiUri(pluginUriText);
    // The plug-in object carries the parameter changes, so port events are not needed.
    static const LV2UI_Descriptor descriptor = {uiUriText.c_str(), instantiate, cleanup, nullptr, extensionData};
    return &descriptor;
}

Lv2Ui* Lv2Ui::create(const char* pluginUri, LV2UI_Write_Function write, LV2UI_Controller controller,
                     LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (!pluginUri || pluginUriText != pluginUri || !widget)
        return nullptr;
    auto* effect = static_cast<Lv2Effect*>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
    bool hasParent = false;
    void* parent = const_cast<void*>(feature(features, LV2_UI__parent, hasParent));
    // The handle comes from the host, so its mark is checked before anything else in it is used.
    // An instance that already has a UI is refused a second.
    if (!effect || !effect->isValid() || !hasParent || effect->ui ||
        !(effect->effect()->flags & effFlagsHasEditor))
        return nullptr;
    Lv2Ui* ui = new (std::nothrow) Lv2Ui(effect, write, controller,
                                         static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch)));
    if (!ui)
        return nullptr;
    // Deleting a half-opened UI is enough: the destructor calls detach, which undoes just the
    // steps that were reached.
    if (!ui->open(parent, static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)))) {
        delete ui;
        return nullptr;
    }
    *widget = reinterpret_cast<LV2UI_Widget>(platform::nativeWindow(ui->window_));
    return ui;
}

Lv2Ui::Lv2Ui(Lv2Effect* effect, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch)
    : effect_(effect), write_(write), controller_(controller), touch_(touch)
{
}

bool Lv2Ui::open(platform::NativeWindow parent, const LV2UI_Resize* hostResize)
{
    AEffect* effect = effect_->effect();
    ERect* rect = nullptr;
    effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return false;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    {
        std::lock_guard<std::mutex> hold(classLock);
        // A failed registration leaves the count as it was, and counted_ still false, so detach
        // will not lower it.
        if (windowsOpen == 0 &&
            !platform::registerWindowClass(kWindowClass, platform::defaultProcedure, shell::moduleHandle()))
            return false;
        ++windowsOpen;
    }
    // Set before the window is made, so that a failure from here on still gives the count back.
    counted_ = true;
    window_ = platform::createWindow(kWindowClass, shell::moduleHandle(), platform::WindowKind::kChild, parent, 0, 0,
                                     width, height);
    if (!window_)
        return false;
    platform::showWindow(window_);
    if (!effect->dispatcher(effect, effEditOpen, 0, 0, platform::nativeWindow(window_), 0.0f))
        return false;
    // Set only after the editor has opened; detach sends effEditClose for no other case.
    editorOpen_ = true;
    effect_->ui = this;
    if (hostResize && hostResize->ui_resize)
        hostResize->ui_resize(hostResize->handle, width, height);
    return true;
}

Lv2Ui::~Lv2Ui()
{
    detach();
}

// May run twice, first from the plug-in and later from the destructor, since each step clears its
// own mark. The editor closes while its window still exists, and the window goes before the class
// can be unregistered.
void Lv2Ui::detach()
{
    if (effect_ && editorOpen_) {
        AEffect* effect = effect_->effect();
        effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    }
    editorOpen_ = false;
    if (effect_ && effect_->ui == this)
        effect_->ui = nullptr;
    effect_ = nullptr;
    if (window_) {
        platform::destroyWindow(window_);
        window_ = nullptr;
        platform::pumpEvents();
    }
    if (counted_) {
        std::lock_guard<std::mutex> hold(classLock);
        if (--windowsOpen == 0)
            platform::unregisterWindowClass(kWindowClass, shell::moduleHandle());
    }
    counted_ = false;
}

// What the user did in the editor reaches the host as port writes, so the
// host's controls, automation and saved values follow it.
void Lv2Ui::passEditsOn()
{
    const PortLayout& layout = effect_->layout();
    for (VstInt32 i = 0; i < layout.parameters; ++i) {
        float value;
        const unsigned edit = effect_->takeEdit(i, value);
        if (!edit)
            continue;
        const uint32_t port = (uint32_t)layout.parameter(i);
        // Began, value, ended: a whole gesture gathered between two idle calls (flags 1 + 2 + 4 =
        // 7) still reaches the host in order.
        if ((edit & Lv2Effect::kEditBegan) && touch_ && touch_->touch)
            touch_->touch(touch_->handle, port, true);
        if ((edit & Lv2Effect::kEditValue) && write_)
            write_(controller_, port, sizeof value, 0, &value);
        if ((edit & Lv2Effect::kEditEnded) && touch_ && touch_->touch)
            touch_->touch(touch_->handle, port, false);
    }
}

int Lv2Ui::idle()
{
    if (!effect_)
        return 1;
    AEffect* effect = effect_->effect();
    // Runs before the edits are collected, so those reported during this call go out with it.
    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    passEditsOn();
    return 0;
}

int Lv2Ui::resize(int width, int height)
{
    int ownWidth = 0, ownHeight = 0;
    return window_ && platform::clientSize(window_, ownWidth, ownHeight) && width == ownWidth && height == ownHeight
               ? 0
               : 1;
}

} // namespace shell::lv2
