/*
 * Turns the host's three parameter values into linear gains and clips two channels with them. Each
 * of the eight programs keeps its own values, and the methods that set, show or render parameters
 * work on the one curProgram selects. Both process calls share one render template, which hands
 * the channels to clipChannel. Rendering keeps no state from one block to the next.
 */
#include "Clipper.h"

#include <cstdio>
#include <cstring>

#include "shell/DisplayText.h"

namespace {

struct Preset {
    float gain, threshold, drive;
    char name[100];
};

// The row number is the program number. Values are raw parameter values, not gains.
const Preset kPresets[Clipper::kNumPrograms] = {
    {0.035f, 0.9383f, 0.15f, "Bass to the limits"},
    {0.0f, 0.2933f, 0.255f, "Bit grunchy"},
    {0.295f, 1.0f, 0.1f, "Full compression"},
    {0.135f, 0.3133f, 0.595f, "Fuzzer"},
    {0.815f, 0.1933f, 0.225f, "Heavy distortion"},
    {0.235f, 0.4933f, 0.465f, "Punch me!"},
    {0.0f, 0.9483f, 0.0f, "Master Limit"},
    {0.5f, 0.8783f, 0.33f, "Vocal Compressor"},
};

// Indexed by the Parameter enum, as are the labels, so all three orders must agree.
const char* const kParameterNames[Clipper::kNumParams] = {"Gain", "Threshold", "Drive"};
// Padded to the interface's eight characters, as hosts have always shown them.
const char* const kParameterLabels[Clipper::kNumParams] = {"   dB   ", "per cent", "   dB   "};


} // namespace

// The kernel is picked once here because the processor query must stay off the audio thread.
Clipper::Clipper(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams), kernel(fastestClipKernel())
{
    setNumInputs(2);
    setNumOutputs(2);
    sampleRate = 44100.0f;
    canProcessReplacing();
    setUniqueID(fourCharCode('V', 'n', 'z', 'r'));
    setHostNames("Vandrelizer", "VANDREL", "Vandrelizer");
    // Each instance edits its own copy, so the presets stay intact.
    for (VstInt32 p = 0; p < kNumPrograms; ++p) {
        programs[p].gain = kPresets[p].gain;
        programs[p].threshold = kPresets[p].threshold;
        programs[p].drive = kPresets[p].drive;
        std::memcpy(programs[p].name, kPresets[p].name, sizeof programs[p].name);
    }
}

void Clipper::setParameter(VstInt32 index, float value)
{
    // Edits land in the current program and are still there when the host returns to it. The value
    // is stored unclamped.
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

template <bool accumulate>
void Clipper::render(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    const ClipperProgram& program = programs[curProgram];
    // "Fuzzer" (0.135, 0.3133, 0.595) gives input gain 1.135, level 0.3133 and output gain 2.19.
    // Computed once per call, so both channels of a block get the same gains even if the host
    // changes a parameter meanwhile.
    const ClipGains gains = {1.0f + program.gain, program.threshold, 1.0f + 2.0f * program.drive};
    for (int channel = 0; channel < 2; ++channel)
        clipChannel<accumulate>(kernel, inputs[channel], outputs[channel], sampleFrames, gains);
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
    // Other methods index programs with curProgram unchecked, so a number out of range must leave
    // it as it was.
    if (program >= 0 && program < kNumPrograms)
        curProgram = program;
}

void Clipper::setProgramName(char* name)
{
    shell::copyText(programs[curProgram].name, name, sizeof programs[curProgram].name - 1);
}

void Clipper::getProgramName(char* name)
{
    shell::programName(programs, curProgram, name);
}

bool Clipper::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    (void)category;
    return shell::programName(programs, index, text);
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
    // Shows the same factors render applies: a gain of 0 is factor 1, or 0 dB, and a threshold of
    // 0.3133 reads "31%".
    const ClipperProgram& program = programs[curProgram];
    switch (index) {
    case kGain: dB2string(1.0f + program.gain, text); break;
    case kThreshold: std::snprintf(text, kVstMaxParamStrLen + 1, "%.0f%%", 100.0f * program.threshold); break;
    case kDrive: dB2string(1.0f + 2.0f * program.drive, text); break;
    default: break;
    }
}
