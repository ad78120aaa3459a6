// "VANDREL Chorus": a stereo chorus and flanger on the effect framework.
// Seven host parameters reach the engine through listeners; no editor. The
// replacing call writes what the accumulating one adds onto cleared outputs.
#pragma once

#include "ChorusEngine.h"
#include "framework/EffectBase.h"

class ChorusPlugin : public EffectBase {
public:
    static constexpr VstInt32 kNumPrograms = 5;
    static constexpr VstInt32 kNumParams = 7;
    enum Parameter { kDelay, kLfoFreq, kWidth, kStereoWidth, kFeedback, kMix, kVolume };
    // The "currentLFO" monitor is refreshed once every this many frames, counted across all instances.
    static constexpr int32_t kMonitorPeriod = 2206;

    ChorusPlugin();

    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void suspend() override;
    void resume() override;
    // Grows the delay lines when a rate needs longer ones (hosts change the rate while suspended).
    void setSampleRate(float rate) override;

    const ChorusEngine& engine() const { return engine_; }
    // Frames counted towards the next monitor refresh, shared by the library's instances.
    static int32_t monitorFrameCount();

private:
    void onDelay(EffectParameter& p);
    void onLfoFreq(EffectParameter& p);
    void onWidth(EffectParameter& p);
    void onStereoWidth(EffectParameter& p);
    void onFeedback(EffectParameter& p);
    void onMix(EffectParameter& p);
    void onVolume(EffectParameter& p);
    void updateGains(float mix, float volume);
    template <bool accumulate>
    void render(float** inputs, float** outputs, VstInt32 sampleFrames);
    template <bool accumulate>
    void runEngine(const float* inL, const float* inR, float* outL, float* outR, int32_t frames)
    {
        if (accumulate)
            engine_.process(inL, inR, outL, outR, frames);
        else
            engine_.processReplacing(inL, inR, outL, outR, frames);
    }

    EffectParameter* lfoMonitor = nullptr;
    ChorusEngine engine_;
};
