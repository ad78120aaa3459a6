// The reverb's face: a background, five knobs with a value field each and a
// freeze switch, every control bound to its parameter of the plug-in.
#pragma once

#include "ToolkitEditor.h"

class EffectBase;

class ReverbEditor : public ToolkitEditor {
public:
    static constexpr int32_t kWidth = 232;
    static constexpr int32_t kHeight = 144;
    enum Bitmaps : int32_t { kBackground = 1000, kKnobStrip = 1001, kSwitch = 1003 };

    explicit ReverbEditor(EffectBase* plugin);

    // Builds the window and its controls inside parent (a frame window of
    // its own without one). 0 when no window could be made.
    VstInt32 open(void* parent) override;
};
