// The reverb plug-in: six framework parameters whose listeners drive the
// engine, five programs, and the host's audio calls routed to the engine.
#pragma once

#include "framework/EffectBase.h"
#include "reverb/ReverbEngine.h"

class ReverbPlugin : public EffectBase {
public:
    static constexpr VstInt32 kNumPrograms = 5;
    static constexpr VstInt32 kNumParams = 6;
    enum Parameter { kFreeze, kRoomSize, kDamping, kWidth, kWetLevel, kDryLevel };

    // Applies no program: the parameters read 0 while the engine runs its own
    // initial values (those of "Default") until the host selects a program.
    ReverbPlugin();

    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    // Both clear the network, except a frozen one, so a frozen tail survives a stop.
    void suspend() override;
    void resume() override;

private:
    // The one path from parameter `index` to the engine and the current program.
    template <int index>
    void parameterChanged(EffectParameter& parameter);

    ReverbEngine engine;
};
