// The Polytap editor: ten voice columns (routing menus, sync button, delay,
// feedback and volume knobs with their texts, filter-type menu and a
// cutoff / resonance pad) on a 540 x 380 panel, and the wet/dry slider.
#pragma once

#include "EditorViews.h"
#include "shell/kit/Controls.h"
#include "shell/kit/GUIEditor.h"

class PolytapPlugin;

class PolytapEditor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr int kVoices = 10;
    static constexpr long kWidth = 540;
    static constexpr long kHeight = 380;
    // Tag of the pad of voice i: 20000 + i.
    static constexpr long kFirstPadTag = 20000;

    explicit PolytapEditor(PolytapPlugin* plugin);
    ~PolytapEditor() override;

    // Builds the frame and every control in the host's window; 0 when the
    // frame cannot be made there.
    VstInt32 open(void* ptr) override;
    void close() override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    // A pad's drag reaches the host as a drag of its cutoff and resonance.
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;

    // The views of one voice column, all null while the editor is closed.
    struct Column {
        CViewContainer* container;
        COnOffButton* sync;
        COptionMenu* input;
        COptionMenu* output;
        CAnimKnob* delay;
        CAnimKnob* feedback;
        CAnimKnob* volume;
        CParamDisplay* delayText;
        CParamDisplay* feedbackText;
        CParamDisplay* volumeText;
        COptionMenu* filterType;
        XYPad* pad;
    };
    const Column& column(int voice) const { return columns[voice]; }
    CHorizontalSlider* getMixSlider() const { return mixSlider; }

private:
    void forgetViews();
    bool loadBitmaps();
    void buildColumn(int voice, CFrame* into);
    // At idle: the control of a parameter takes the plug-in's value on the
    // thread that draws it (so no change can fall between a control's drawing
    // and its marking as drawn); kRoutingPlacesChanged builds the menus again.
    void updateParameter(VstInt32 number) override;
    void show(VstInt32 number, float value);
    void takeValues();
    void buildRoutingMenus();

    PolytapPlugin* plugin;
    CBitmap* background;
    CBitmap* columnBitmap;
    CBitmap* knobBitmap;
    CBitmap* syncBitmap;
    CBitmap* padBitmap;
    CBitmap* handleBitmap;
    CBitmap* sliderBitmap;
    CBitmap* sliderHandleBitmap;
    Column columns[kVoices];
    CHorizontalSlider* mixSlider;
};
