#include "ReverbEditor.h"

#include <new>

#include "framework/EffectBase.h"
#include "toolkit/Widgets.h"

using namespace toolkit;

namespace {

// The strip holds 151 pictures; 149 frames of the same height show the first 149 of them.
constexpr int32_t kKnobFrames = 149;
constexpr int32_t kSwitchFrames = 2;

struct KnobRow {
    const char* identifier;
    Rect knob;
    Rect field; // 40 pixels right of the knob's left edge, 19 below its top
};

// In the order they are added: later views paint over earlier ones and get presses first.
const KnobRow kKnobs[] = {
    {"roomSize", Rect(7, 8, 43, 44), Rect(47, 27, 85, 38)},
    {"damp", Rect(7, 48, 43, 84), Rect(47, 67, 85, 78)},
    {"width", Rect(7, 88, 43, 124), Rect(47, 107, 85, 118)},
    {"dry", Rect(117, 48, 153, 84), Rect(157, 67, 195, 78)},
    {"wet", Rect(117, 88, 153, 124), Rect(157, 107, 195, 118)},
};
const Rect kFreezeSwitch(132, 16, 146, 30);

void release(BaseObject* object)
{
    if (object)
        object->release();
}

} // namespace

ReverbEditor::ReverbEditor(EffectBase* plugin) : ToolkitEditor(plugin, kWidth, kHeight) {}

VstInt32 ReverbEditor::open(void* parent)
{
    close(); // a second open without a close replaces the first tree
    systemWindow = parent;
    WindowFactory& factory = WindowFactory::instance();
    RootView* root = factory.createWindow(Rect(size.left, size.top, size.right, size.bottom), 0, parent);
    if (root && !root->window()) {
        root->release();
        root = nullptr;
    }
    if (!root)
        return 0;
    rootView = root;

    EffectBase* plugin = static_cast<EffectBase*>(effect);
    Bitmap* background = factory.loadBitmap(kBackground);
    Bitmap* knobs = factory.loadBitmap(kKnobStrip);
    Bitmap* freeze = factory.loadBitmap(kSwitch);
    FrameStrip* strip = new (std::nothrow) FrameStrip(knobs, kKnobFrames);
    FontSpec font("Verdana", 11, 1);
    font.setColor(kBlack);

    root->addChild(new (std::nothrow) BitmapView(background));
    for (const KnobRow& row : kKnobs) {
        EffectParameter* parameter = plugin->findParameter(row.identifier);
        root->addChild(new (std::nothrow) Knob(row.knob, parameter, strip));
        root->addChild(new (std::nothrow) ValueDisplay(row.field, parameter, font));
    }
    root->addChild(new (std::nothrow) Toggle(kFreezeSwitch, plugin->findParameter("freeze"), freeze, kSwitchFrames));
    root->setVisible(true);

    // The views keep their own references.
    release(strip);
    release(freeze);
    release(knobs);
    release(background);
    return 1;
}
