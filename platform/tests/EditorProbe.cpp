// A plug-in whose editor is made directly on the platform layer, the way the
// kits use it, for testing `fxhost editor` and the layer inside a real host
// loop: a child window in the host's window, a bitmap resource, text, a
// press that starts a modal drag loop (as the kit's knobs do) reporting
// begin-edit, automation and end-edit, and a control-click that resets.
//
// Picture (160 x 100): the bitmap 7 (3 x 2) at (2, 2), parameter 0 as a bar
// of width value * 160 in rows 40 ... 59, its value as text at (4, 90).
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/Fonts.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "shell/AudioEffect.h"
#include "shell/Module.h"
#include "shell/PluginEntry.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;
const char kClassName[] = "editorProbe";

class ProbeEditor;

class ProbeEffect : public AudioEffectX {
public:
    explicit ProbeEffect(audioMasterCallback host);
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override { return index >= 0 && index < 2 ? values[index] : 0.0f; }
    void processReplacing(float**, float**, VstInt32) override {}

    float values[2] = {0.25f, 0.0f};
};

class ProbeEditor : public AEffEditor {
public:
    explicit ProbeEditor(ProbeEffect* effect) : AEffEditor(effect), probe(effect)
    {
        rect.top = rect.left = 0;
        rect.bottom = kHeight;
        rect.right = kWidth;
    }
    ~ProbeEditor() override { close(); }

    VstInt32 getRect(ERect** out) override
    {
        *out = &rect;
        return 1;
    }

    VstInt32 open(void* parent) override
    {
        AEffEditor::open(parent);
        // The class lives while a window does: registered here, unregistered in close.
        platform::registerWindowClass(kClassName, procedure, shell::moduleHandle());
        window = platform::createWindow(kClassName, shell::moduleHandle(), platform::WindowKind::kChild, parent, 0, 0,
                                        kWidth, kHeight);
        if (!window)
            return 0;
        platform::setUserData(window, this);
        platform::loadBitmapResource(shell::moduleHandle(), 7, bitmap);
        platform::showWindow(window);
        return 1;
    }

    void close() override
    {
        if (window) {
            platform::setUserData(window, nullptr);
            platform::destroyWindow(window);
            window = nullptr;
            platform::unregisterWindowClass(kClassName, shell::moduleHandle());
        }
        AEffEditor::close();
    }

    void idle() override { platform::pumpEvents(); }

    void parameterChanged()
    {
        if (window)
            platform::invalidateRect(window, nullptr, false);
    }

private:
    void draw(platform::Surface& s)
    {
        s.create(kWidth, kHeight, platform::rgb(40, 44, 52));
        s.blit(bitmap, platform::IntRect(0, 0, bitmap.width(), bitmap.height()), 2, 2);
        s.fillRect(platform::IntRect(0, 40, (int)(probe->values[0] * kWidth + 0.5f), 60), platform::rgb(230, 160, 60));
        s.drawLine(0, 70, kWidth, 70, platform::rgb(200, 200, 200), 2);
        char text[32];
        std::snprintf(text, sizeof text, "value %.2f", probe->values[0]);
        s.drawText(platform::findFont("Arial", 12), 4, 90, text, platform::rgb(255, 255, 255));
    }

    void paint()
    {
        const platform::IntRect area = platform::beginPaint(window);
        platform::Surface s;
        draw(s);
        platform::present(window, s, area, area.left, area.top);
        platform::endPaint(window);
    }

    // The press runs its own loop until the button comes up, reading the
    // pointer and the button state from the system, as the kit's drags do.
    void drag(int x, unsigned int flags)
    {
        if (flags & platform::kMkControl) {
            probe->setParameterAutomated(0, 0.5f);
            return;
        }
        probe->beginEdit(0);
        platform::setCapture(window);
        for (;;) {
            const float value = x <= 0 ? 0.0f : x >= kWidth ? 1.0f : (float)x / kWidth;
            if (value != probe->values[0]) {
                probe->setParameterAutomated(0, value);
                platform::Surface s;
                draw(s);
                platform::present(window, s, platform::IntRect(0, 0, kWidth, kHeight), 0, 0);
            }
            if (!(platform::asyncInputState(window) & platform::kMkLButton))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            int y;
            platform::cursorPosition(window, x, y);
        }
        platform::releaseCapture();
        probe->endEdit(0);
    }

    static platform::MessageResult PLATFORM_CALLBACK procedure(platform::WindowHandle w, unsigned int message,
                                                              platform::WParam wParam, platform::LParam lParam)
    {
        ProbeEditor* editor = static_cast<ProbeEditor*>(platform::userData(w));
        if (editor && message == platform::kPaint) {
            editor->paint();
            return 0;
        }
        if (editor && message == platform::kLButtonDown) {
            editor->drag(platform::pointX(lParam), (unsigned int)wParam);
            return 0;
        }
        return platform::defaultProcedure(w, message, wParam, lParam);
    }

    ProbeEffect* probe;
    ERect rect;
    platform::WindowHandle window = nullptr;
    platform::Surface bitmap;
};

ProbeEffect::ProbeEffect(audioMasterCallback host) : AudioEffectX(host, 1, 2)
{
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(fourCharCode('p', 'r', 'E', 'd'));
    canProcessReplacing();
    setEditor(new ProbeEditor(this));
}

void ProbeEffect::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= 2)
        return;
    values[index] = value;
    static_cast<ProbeEditor*>(editor)->parameterChanged();
}

} // namespace

VANDREL_MODULE_ENTRY_STORE_HANDLE
VANDREL_PLUGIN_ENTRY(shell::createWithHost<ProbeEffect>(host))
