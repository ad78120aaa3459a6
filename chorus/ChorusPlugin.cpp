#include "ChorusPlugin.h"

#include <atomic>
#include <new>

namespace {

struct ParameterRow {
    const char* name;
    const char* label;
    const char* identifier;
    float maximum;
    float initial; // normalised, set by the constructor
};

const ParameterRow kParameters[ChorusPlugin::kNumParams] = {
    {"Delay", "ms", "delay", 30.0f, 0.5f},
    {"LFO Freq", "Hz", "lfoFreq", 5.0f, 0.5f},
    {"Width", "ms", "width", 10.0f, 0.5f},
    {"Stereo Width", "amount", "stereoWidth", 100.0f, 1.0f},
    {"Feedback", "%", "feedback", 100.0f, 0.0f},
    {"Mix", "%", "mix", 100.0f, 0.5f},
    {"Volume", "%", "volume", 100.0f, 0.0f},
};

struct Preset {
    const char* name;
    float values[ChorusPlugin::kNumParams]; // normalised, in host parameter order
};

const Preset kPresets[ChorusPlugin::kNumPrograms] = {
    {"Default", {0.1f, 0.4f, 0.2f, 1.0f, 0.0f, 0.5f, 1.0f}},
    {"Light", {0.05f, 0.1f, 0.1f, 1.0f, 0.0f, 0.5f, 1.0f}},
    {"Fast", {0.2f, 0.8f, 0.4f, 1.0f, 0.0f, 0.5f, 1.0f}},
    {"Slow", {0.2f, 0.04f, 0.6f, 1.0f, 0.0f, 0.5f, 1.0f}},
    {"Flanger", {0.0333333313f, 0.6f, 0.2f, 1.0f, 0.6f, 0.5f, 1.0f}}, // 1 ms: just below 1/30
};

// Frames towards the next monitor refresh, for every chorus of the library. Loaded
// and stored once per block: a count lost to a concurrent block only shifts a refresh.
std::atomic<int32_t> monitorFrames{0};

} // namespace

ChorusPlugin::ChorusPlugin() : engine_(getSampleRate())
{
    setParsedValue(ParsedValue::kStoreInProgram);
    setIdentity("VANDREL", "VANDREL Chorus", fourCharCode('V', 'N', 'c', 'h'));
    setNumInputs(2);
    setNumOutputs(2);
    canMono();
    canProcessReplacing();

    createPrograms(kNumPrograms);
    for (VstInt32 k = 0; k < kNumPrograms; ++k)
        defineProgram(k, kPresets[k].name, kPresets[k].values, kNumParams);

    void (ChorusPlugin::*const listeners[kNumParams])(EffectParameter&) = {
        &ChorusPlugin::onDelay,    &ChorusPlugin::onLfoFreq, &ChorusPlugin::onWidth, &ChorusPlugin::onStereoWidth,
        &ChorusPlugin::onFeedback, &ChorusPlugin::onMix,     &ChorusPlugin::onVolume,
    };
    EffectParameter* parameters[kNumParams];
    for (int i = 0; i < kNumParams; ++i) {
        const ParameterRow& row = kParameters[i];
        parameters[i] = new (std::nothrow) EffectParameter(0.0f, row.maximum);
        addParameter(row.name, row.label, parameters[i], row.identifier);
        if (parameters[i])
            parameters[i]->addListener(ParameterListener::create(this, listeners[i]));
    }

    lfoMonitor = new (std::nothrow) EffectParameter(0.0f, 1.0f);
    registerParameter(lfoMonitor, "currentLFO");

    // Mix runs while Volume is still 0, and Volume's 0 changes nothing: both gains stay 0 here.
    for (int i = 0; i < kNumParams; ++i)
        if (parameters[i])
            parameters[i]->setNormalized(kParameters[i].initial);
    // A host may save the session before choosing a program: the plug-in starts as "Default" sounds.
    setProgram(0);
}

void ChorusPlugin::onDelay(EffectParameter& p)
{
    engine_.setDelayOffset((float)(getSampleRate() * p.normalized() * 0.03));
}

void ChorusPlugin::onLfoFreq(EffectParameter& p)
{
    engine_.lfo().setFrequency(p.value());
}

void ChorusPlugin::onWidth(EffectParameter& p)
{
    engine_.lfo().setDepth((float)(p.value() * getSampleRate() * 0.001));
}

void ChorusPlugin::onStereoWidth(EffectParameter& p)
{
    engine_.setStereoOffset(p.normalized() * 1800.0f);
}

void ChorusPlugin::onFeedback(EffectParameter& p)
{
    engine_.setFeedbackGain(p.normalized());
}

void ChorusPlugin::onMix(EffectParameter& p)
{
    updateGains(p.normalized(), valueOf("volume"));
}

void ChorusPlugin::onVolume(EffectParameter& p)
{
    updateGains(valueOf("mix"), p.normalized());
}

// Volume is a linear master gain; Mix cross-fades dry and delayed signal.
void ChorusPlugin::updateGains(float mix, float volume)
{
    engine_.setGains((1.0f - mix) * volume, mix * volume);
}

void ChorusPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render<true>(inputs, outputs, sampleFrames);
}

void ChorusPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render<false>(inputs, outputs, sampleFrames);
}

template <bool accumulate>
void ChorusPlugin::render(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames <= 0 || !inputs || !outputs || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1])
        return;
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];

    // Each frame counts; the frame that takes the count past kMonitorPeriod - 1 first
    // refreshes the monitor (before its LFO step) and restarts the count at 0.
    int32_t count = monitorFrames.load(std::memory_order_relaxed);
    if (count < 0 || count >= kMonitorPeriod)
        count = 0;
    int32_t done = 0;
    while (done < sampleFrames) {
        const int32_t remaining = sampleFrames - done;
        const int32_t beforeRefresh = kMonitorPeriod - 1 - count;
        if (beforeRefresh >= remaining) {
            runEngine<accumulate>(inL + done, inR + done, outL + done, outR + done, remaining);
            count += remaining;
            break;
        }
        runEngine<accumulate>(inL + done, inR + done, outL + done, outR + done, beforeRefresh);
        done += beforeRefresh;
        if (lfoMonitor)
            lfoMonitor->setNormalized(engine_.excursionRatio());
        count = -1; // the refreshing frame itself ends with the count at 0
    }
    monitorFrames.store(count, std::memory_order_relaxed);
}

void ChorusPlugin::suspend()
{
    engine_.clearLines();
}

void ChorusPlugin::resume()
{
    engine_.clearLines();
}

void ChorusPlugin::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    engine_.fitSampleRate(rate);
}

int32_t ChorusPlugin::monitorFrameCount()
{
    return monitorFrames.load(std::memory_order_relaxed);
}
