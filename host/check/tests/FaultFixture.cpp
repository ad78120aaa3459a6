// A small plug-in with one fault planted per build (FIXTURE_FAULT), for the
// tests of fxhost check: each fault must be caught by the check that names it.
//
//   0  none: a clean stereo gain with an editor, which every check passes
//   1  effOpen crashes (a write through a null pointer)
//   2  processReplacing never returns from a block of one frame
//   3  silence in gives NaN out (the input is divided by its own level)
//   4  the effect name is written past the 32 + 1 bytes a host hands over
//   5  the editor leaves its window in the host's window when it closes
#include <cmath>
#include <cstring>

#include "platform/Window.h"
#include "shell/AudioEffect.h"
#include "shell/Module.h"
#include "shell/PluginEntry.h"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 80;
const char kClassName[] = "faultFixture";

int* volatile nowhere = nullptr;
volatile bool forever = true;

class FaultEditor : public AEffEditor {
public:
    explicit FaultEditor(AudioEffect* effect) : AEffEditor(effect)
    {
        rect.top = rect.left = 0;
        rect.bottom = kHeight;
        rect.right = kWidth;
    }
    ~FaultEditor() override { close(); }

    VstInt32 getRect(ERect** out) override
    {
        *out = &rect;
        return 1;
    }

    VstInt32 open(void* parent) override
    {
        AEffEditor::open(parent);
        platform::registerWindowClass(kClassName, platform::defaultProcedure, shell::moduleHandle());
        window = platform::createWindow(kClassName, shell::moduleHandle(), platform::WindowKind::kChild, parent, 0, 0,
                                        kWidth, kHeight);
        if (!window)
            return 0;
        platform::showWindow(window);
        return 1;
    }

    void close() override
    {
        if (window && FIXTURE_FAULT != 5) {
            platform::destroyWindow(window);
            platform::unregisterWindowClass(kClassName, shell::moduleHandle());
        }
        window = nullptr;
        AEffEditor::close();
    }

    void idle() override { platform::pumpEvents(); }

private:
    ERect rect;
    platform::WindowHandle window = nullptr;
};

class FaultFixture : public AudioEffectX {
public:
    explicit FaultFixture(audioMasterCallback host) : AudioEffectX(host, 1, 1)
    {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID(fourCharCode('f', 'x', 'F', 'l'));
        canProcessReplacing();
        setEditor(new FaultEditor(this));
    }

    void open() override
    {
        if (FIXTURE_FAULT == 1)
            *nowhere = 1;
    }

    void setParameter(VstInt32 index, float value) override
    {
        if (index == 0 && value >= 0.0f && value <= 1.0f)
            gain = value;
    }
    float getParameter(VstInt32 index) override { return index == 0 ? gain : 0.0f; }
    void getParameterName(VstInt32 index, char* text) override
    {
        if (index == 0)
            std::strcpy(text, "Gain");
    }
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        if (index == 0)
            float2string(gain, text);
    }
    void getProgramName(char* name) override { std::strcpy(name, "Default"); }
    bool getEffectName(char* name) override
    {
        std::strcpy(name, "Fault fixture");
        return true;
    }
    // The interface layer bounds every text; the fault goes around it, as a plug-in of its own would.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override
    {
        if (FIXTURE_FAULT == 4 && opcode == effGetEffectName && ptr) {
            std::strcpy(static_cast<char*>(ptr), "A fixture whose name runs past the room hosts give");
            return 1;
        }
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
    bool getProgramNameIndexed(VstInt32, VstInt32 index, char* text) override
    {
        if (index != 0)
            return false;
        std::strcpy(text, "Default");
        return true;
    }

    void process(float** inputs, float** outputs, VstInt32 frames) override
    {
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] += gain * inputs[c][i];
    }

    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        if (FIXTURE_FAULT == 2 && frames == 1)
            while (forever) {
            }
        float level = 1.0f;
        if (FIXTURE_FAULT == 3) {
            level = 0.0f;
            for (VstInt32 i = 0; i < frames; ++i)
                level += std::fabs(inputs[0][i]) / (float)frames;
        }
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = gain * inputs[c][i] / level * (FIXTURE_FAULT == 3 ? 0.25f : 1.0f);
    }

private:
    float gain = 0.5f;
};

} // namespace

VANDREL_MODULE_ENTRY_STORE_HANDLE
VANDREL_PLUGIN_ENTRY(shell::createWithHost<FaultFixture>(host))
