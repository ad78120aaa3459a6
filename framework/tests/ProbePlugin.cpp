/*
 * Sets up a two-in, two-out test effect entirely in its constructor: identity, programs, then
 * parameters. Changes to Gain and Time reach the listeners, which raise the two public counters.
 */
#include "ProbePlugin.h"

namespace {
// One row per program; the row length must match the 3 passed to defineProgram(). The hidden
// parameter has no column.
const float kValues[ProbePlugin::kPrograms][3] = {{0.5f, 0.1f, 0.0f}, {1.0f, 0.9f, 1.0f}, {0.0f, 0.0f, 0.5f}};
const char* const kNames[ProbePlugin::kPrograms] = {"First", "Second", "Third"};
} // namespace

ProbePlugin::ProbePlugin(ParsedValue parsed)
{
    setParsedValue(parsed);
    setIdentity("Probe Works", "Probe Product", fourCharCode('P', 'r', 'b', '1'));
    setNumInputs(2);
    setNumOutputs(2);
    createPrograms(kPrograms);
    for (VstInt32 k = 0; k < kPrograms; ++k)
        defineProgram(k, kNames[k], kValues[k], 3);

    EffectParameter* gain = new EffectParameter(0.0f, 100.0f);
    addParameter("Gain", "%", gain, "gain");
    gain->addListener(ParameterListener::create(this, &ProbePlugin::onGain));
    EffectParameter* time = new EffectParameter(0.0f, 30.0f);
    addParameter("Time", "ms", time, "time");
    time->addListener(ParameterListener::create(this, &ProbePlugin::onTime));
    addParameter("Mode", "", new EffectParameter(0.0f, 1.0f), nullptr);
    registerParameter(new EffectParameter(0.0f, 1.0f), "hidden");
}
