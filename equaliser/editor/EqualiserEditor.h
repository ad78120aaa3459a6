// The editor of VandrelEQ: a 273 x 283 panel with the response display on top
// and three columns (low, mid, high) of gain, frequency and Q knobs, value
// fields and a band switch, plus the switch of the display's decibel scale.
#pragma once

#include <atomic>

#include "shell/kit/Controls.h"
#include "shell/kit/GUIEditor.h"

class Equaliser;
class ResponseView;

class EqualiserEditor : public AEffGUIEditor, public CControlListener {
public:
    // Tag of the scale switch: not a parameter of the effect.
    static constexpr long kScaleTag = 14;

    explicit EqualiserEditor(Equaliser* effect);
    ~EqualiserEditor() override;

    // Builds the frame and its controls in the host's window; false when
    // that cannot be done (no window, no memory).
    VstInt32 open(void* ptr) override;
    void close() override;
    // From any thread: notes the change for the next idle, where the controls
    // take it (so a notification never touches a control that close() is
    // deleting); kScaleTag's value is kept for it.
    void setParameter(VstInt32 index, float value) override;
    void valueChanged(CDrawContext* context, CControl* control) override;

    bool isOpened() const { return frame != nullptr; }
    // The controls while open (null otherwise): the knob or band switch of a
    // parameter, the value field of a parameter, the scale switch, the display.
    CControl* controlOf(long tag) const { return tag >= 0 && tag < kParameters ? controls[tag] : nullptr; }
    CParamDisplay* fieldOf(long index) const { return index >= 0 && index < kParameters ? fields[index] : nullptr; }
    COnOffButton* getScaleSwitch() const { return scaleSwitch; }
    ResponseView* getResponseView() const { return responseView; }

private:
    static constexpr int kParameters = 12;

    void updateParameter(VstInt32 index) override;

    void forgetControls();

    Equaliser* equaliser;
    CBitmap* background;
    CControl* controls[kParameters];
    CParamDisplay* fields[kParameters];
    COnOffButton* scaleSwitch;
    ResponseView* responseView;
    std::atomic<float> scaleValue;
};
