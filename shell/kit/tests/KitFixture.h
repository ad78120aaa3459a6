// A windowless editor on a test effect whose host records what it is told,
// and a pointer that plays a scripted drag.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "shell/kit/Controls.h"
#include "shell/kit/DrawContext.h"
#include "shell/kit/Frame.h"
#include "shell/kit/GUIEditor.h"

namespace kittest {

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    float value;
    bool operator==(const HostCall& o) const { return opcode == o.opcode && index == o.index && value == o.value; }
};

std::vector<HostCall>& hostCalls();
VstIntPtr VST_CALL recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

class TestEffect : public AudioEffectX {
public:
    TestEffect() : AudioEffectX(recordingHost, 1, 16) {}
    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < 16)
            values[index] = value;
    }
    float getParameter(VstInt32 index) override { return index >= 0 && index < 16 ? values[index] : 0.0f; }
    float values[16] = {};
};

// Tells the effect of every change as an editor does, and redraws the control.
class TestEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr long kWidth = 200;
    static constexpr long kHeight = 150;

    explicit TestEditor(AudioEffect* effect) : AEffGUIEditor(effect) { rect = {0, 0, (int16_t)kHeight, (int16_t)kWidth}; }
    VstInt32 open(void* ptr) override
    {
        AEffGUIEditor::open(ptr);
        frame = new CFrame(CRect(0, 0, kWidth, kHeight), ptr, this);
        return 1;
    }
    void update() override { ++updates; }
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        changes.push_back({control->getTag(), control->getValue()});
        effect->setParameterAutomated((VstInt32)control->getTag(), control->getValue());
        control->update(context);
    }

    struct Change {
        long tag;
        float value;
    };
    std::vector<Change> changes;
    int updates = 0;
};

// Each buttons() query moves on to the next step, as a drag loop asks once per round.
class ScriptedPointer : public CPointerSource {
public:
    struct Step {
        CPoint at;
        long buttons;
    };
    // Until the first step the pointer stays where it was pressed.
    ScriptedPointer(const CPoint& start, std::vector<Step> steps) : steps(std::move(steps)), current(start) {}
    void location(CPoint& where) override { where = current; }
    long buttons() override
    {
        if (next < steps.size()) {
            current = steps[next].at;
            held = steps[next].buttons;
            ++next;
        }
        return held;
    }

private:
    std::vector<Step> steps;
    CPoint current;
    size_t next = 0;
    long held = 0;
};

// A bitmap of bands: band i (of the given height) filled with bandColour(i).
CBitmap* bandedBitmap(long width, long bandHeight, long bands);
inline platform::Pixel bandColour(long band) { return platform::rgb(10, (int)band, 200); }
// The band a pixel shows, or -1 when it shows none.
long bandOf(platform::Pixel pixel);
CBitmap* plainBitmap(long width, long height, platform::Pixel colour);

class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostCalls().clear();
        effect = new TestEffect;
        editor = new TestEditor(effect);
        editor->open(nullptr);
        frame = editor->getFrame();
        ASSERT_TRUE(frame && frame->isOpen());
    }
    void TearDown() override { delete effect; }

    // The band a pixel of the frame shows, or -1 when it shows none.
    long bandAt(long x, long y) const { return bandOf(pixelAt(x, y)); }
    platform::Pixel pixelAt(long x, long y) const { return frame->getSurface().pixel((int)x, (int)y); }

    // Presses at where with the buttons, then plays the drag.
    void press(const CPoint& where, long buttons, std::vector<ScriptedPointer::Step> drag = {});

    TestEffect* effect = nullptr;
    TestEditor* editor = nullptr;
    CFrame* frame = nullptr;
};

} // namespace kittest
