#include "Clipper.h"

#include <cstdio>
#include <cstring>

#include "shell/DisplayText.h"

namespace {

const ClipperProgram kPresets[Clipper::kNumPrograms] = {
    {0.035f, 0.9383f, 0.15f, "Bass to the limits"},
    {0.0f, 0.2933f, 0.255f, "Bit grunchy"},
    {0.295f, 1.0f, 0.1f, "Full compression"},
    {0.135f, 0.3133f, 0.595f, "Fuzzer"},
    {0.815f, 0.1933f, 0.225f, "Heavy distortion"},
    {0.235f, 0.4933f, 0.465f, "Punch me!"},
    {0.0f, 0.9483f, 0.0f, "Master Limit"},
    {0.5f, 0.8783f, 0.33f, "Vocal Compressor"},
};

const char* const kParameterNames[Clipper::kNumParams] = {"Gain", "Threshold", "Drive"};
const char* const kParameterLabels[Clipper::kNumParams] = {"   dB   ", "per cent", "   dB   "};

} // namespace

Clipper::Clipper(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams)
{
    setNumInputs(2);
    setNumOutputs(2);
    sampleRate = 44100.0f;
    canProcessReplacing();
    setUniqueID(fourCharCode('V', 'n', 'z', 'r'));
    std::memcpy(programs, kPresets, sizeof programs);
}

void Clipper::setParameter(VstInt32 index, float value)
{
    ClipperProgram& program = programs[curProgram];
    switch (index) {
    case kGain: program.gain = value; break;
    case kThreshold: program.threshold = value; break;
    case kDrive: program.drive = value; break;
    default: break;
    }
}

float Clipper::getParameter(VstInt32 index)
{
    const ClipperProgram& program = programs[curProgram];
    switch (index) {
    case kGain: return program.gain;
    case kThreshold: return program.threshold;
    case kDrive: return program.drive;
    default: return 0.0f;
    }
}

namespace {

// x > level ? level : (x < -level ? -level : x), the clipping rule. For a level
// that is not negative it equals min(max(x, -level), level) operand for operand
// (NaN included), which compiles to two vector instructions.
template <bool accumulate, bool levelNotNegative>
void clipChannel(const float* in, float* out, VstInt32 frames, float inputGain, float level, float outputGain)
{
    const float negativeLevel = -level;
    for (VstInt32 i = 0; i < frames; ++i) {
        const float x = inputGain * in[i];
        float clipped;
        if (levelNotNegative) {
            const float upper = level < x ? level : x;
            clipped = negativeLevel > upper ? negativeLevel : upper;
        } else {
            clipped = x > level ? level : (x < negativeLevel ? negativeLevel : x);
        }
        const float y = clipped * outputGain;
        if (accumulate)
            out[i] += y;
        else
            out[i] = y;
    }
}

} // namespace

template <bool accumulate>
void Clipper::render(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const ClipperProgram& program = programs[curProgram];
    const float inputGain = 1.0f + program.gain;
    const float level = program.threshold;
    const float outputGain = 1.0f + 2.0f * program.drive;
    for (int channel = 0; channel < 2; ++channel) {
        if (!(level < 0.0f))
            clipChannel<accumulate, true>(inputs[channel], outputs[channel], sampleFrames, inputGain, level,
                                          outputGain);
        else
            clipChannel<accumulate, false>(inputs[channel], outputs[channel], sampleFrames, inputGain, level,
                                           outputGain);
    }
}

void Clipper::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render<true>(inputs, outputs, sampleFrames);
}

void Clipper::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    render<false>(inputs, outputs, sampleFrames);
}

void Clipper::setProgram(VstInt32 program)
{
    if (program >= 0 && program < kNumPrograms)
        curProgram = program;
}

void Clipper::setProgramName(char* name)
{
    shell::copyText(programs[curProgram].name, name, sizeof programs[curProgram].name - 1);
}

void Clipper::getProgramName(char* name)
{
    shell::copyText(name, programs[curProgram].name, kVstMaxProgNameLen);
}

void Clipper::getParameterName(VstInt32 index, char* text)
{
    if (index >= 0 && index < kNumParams)
        std::strcpy(text, kParameterNames[index]);
}

void Clipper::getParameterLabel(VstInt32 index, char* label)
{
    if (index >= 0 && index < kNumParams)
        std::strcpy(label, kParameterLabels[index]);
}

void Clipper::getParameterDisplay(VstInt32 index, char* text)
{
    const ClipperProgram& program = programs[curProgram];
    switch (index) {
    case kGain: dB2string(1.0f + program.gain, text); break;
    case kThreshold: std::snprintf(text, kVstMaxParamStrLen + 1, "%.0f%%", 100.0f * program.threshold); break;
    case kDrive: dB2string(1.0f + 2.0f * program.drive, text); break;
    default: break;
    }
}
