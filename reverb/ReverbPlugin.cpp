#include "ReverbPlugin.h"

#include <initializer_list>
#include <new>

#include "reverb/editor/EditorFactory.h"

namespace {

struct ParameterRow {
    const char* name;
    const char* label;
    const char* identifier;
    float maximum; // the minimum is 0
    void (ReverbEngine::*setter)(float normalized);
};

const ParameterRow kParameters[ReverbPlugin::kNumParams] = {
    {"Freeze", "mode", "freeze", 1.0f, &ReverbEngine::setFreezeMode},
    {"Room size", "size", "roomSize", 100.0f, &ReverbEngine::setRoomSize},
    {"Damping", "%", "damp", 100.0f, &ReverbEngine::setDamping},
    {"Width", "%", "width", 100.0f, &ReverbEngine::setWidth},
    // The level ranges are the engine's linear gains, so their formatters show true decibels.
    {"Wet level", "db", "wet", 3.0f, &ReverbEngine::setWet},
    {"Dry level", "db", "dry", 2.0f, &ReverbEngine::setDry},
};

constexpr float kThird = 1.0f / 3.0f;
constexpr float kHalf = 1.0f / 2.0f;

struct Preset {
    const char* name;
    float values[ReverbPlugin::kNumParams]; // normalised, in parameter order
};

const Preset kPresets[ReverbPlugin::kNumPrograms] = {
    {"Default", {0.0f, 0.5f, 0.5f, 1.0f, kThird, kHalf}},
    {"Small Room", {0.0f, 0.3f, 0.38f, 0.3f, kThird, kHalf}},
    {"Medium Room", {0.0f, 0.36f, 0.35f, 0.4f, kThird, kHalf}},
    {"Large Room", {0.0f, 0.4f, 0.4f, 0.5f, kThird, kHalf}},
    {"Hall", {0.0f, 1.0f, 1.0f, 1.0f, kThird, kHalf}},
};

} // namespace

ReverbPlugin::ReverbPlugin()
{
    createPrograms(kNumPrograms);
    for (VstInt32 k = 0; k < kNumPrograms; ++k)
        defineProgram(k, kPresets[k].name, kPresets[k].values, kNumParams);

    typedef void (ReverbPlugin::*Handler)(EffectParameter&);
    const Handler handlers[kNumParams] = {
        &ReverbPlugin::parameterChanged<kFreeze>, &ReverbPlugin::parameterChanged<kRoomSize>,
        &ReverbPlugin::parameterChanged<kDamping>, &ReverbPlugin::parameterChanged<kWidth>,
        &ReverbPlugin::parameterChanged<kWetLevel>, &ReverbPlugin::parameterChanged<kDryLevel>,
    };
    for (int i = 0; i < kNumParams; ++i) {
        const ParameterRow& row = kParameters[i];
        addParameter(row.name, row.label, new (std::nothrow) EffectParameter(0.0f, row.maximum), row.identifier);
        // Looked up again: the registry owns the parameter, if it could keep it at all.
        if (EffectParameter* parameter = findParameter(row.identifier))
            parameter->addListener(ParameterListener::create(this, handlers[i]));
    }
    for (const char* level : {"dry", "wet"})
        if (EffectParameter* parameter = findParameter(level))
            parameter->setFormatter(&DecibelFormatter::instance);

    setIdentity("VANDREL", "VANDREL Reverb", fourCharCode('V', 'N', 'r', 'v'));
    setNumInputs(2);
    setNumOutputs(2);
    canMono();
    canProcessReplacing();
    setEditor(createReverbEditor(this));
    // Every parameter, display and the editor show the sound from the start, and a host that
    // saves the session before choosing a program restores that sound.
    setProgram(0);
}

template <int index>
void ReverbPlugin::parameterChanged(EffectParameter& parameter)
{
    (engine.*kParameters[index].setter)(parameter.normalized());
    // Records the value in the current program; setting the parameter to the
    // value it holds notifies nobody, which ends the chain.
    setParameter(index, parameter.normalized());
}

void ReverbPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (inputs[0] && inputs[1] && outputs[0] && outputs[1])
        engine.renderAccumulating(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, 1);
}

void ReverbPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (inputs[0] && inputs[1] && outputs[0] && outputs[1])
        engine.renderReplacing(inputs[0], inputs[1], outputs[0], outputs[1], sampleFrames, 1);
}

void ReverbPlugin::suspend() { engine.clearBuffers(); }

void ReverbPlugin::resume() { engine.clearBuffers(); }
