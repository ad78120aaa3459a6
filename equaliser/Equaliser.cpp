/*
 * Keeps five editable programs of twelve normalised values and turns the current one into filter
 * designs and band switches. Parameter changes go through setParameter, which stores the value in
 * the current program and then updates the affected band; setProgram replays a whole program by
 * the same route, and a new sample rate designs all bands again. Audio passes straight to the
 * filter bank. The display methods read the same stored values, converted to dB, Hz or Q.
 */
#include "Equaliser.h"

#include <cstring>

#include "shell/DisplayText.h"

namespace {

struct Preset {
    float values[Equaliser::kNumParams];
    char name[24];
};

const Preset kPresets[Equaliser::kNumPrograms] = {
    {{0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f}, "Flat"},
    {{0.9f, 0.75f, 0.8f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f}, "Bass Boost"},
    {{0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.8f, 0.75f, 0.3f, 1.0f}, "Sparkle"},
    {{0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f}, "Telephone Vox"},
    {{1.0f, 0.6f, 0.9f, 1.0f, 1.0f, 0.2f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f}, "Plastik Speakers"},
};

// Null for the band switches, which have no name, label or display. The
// blanks around the texts and the "Miq Q" are what hosts have always been
// shown and match automation by: they stay as they are.
const char* const kParameterNames[Equaliser::kNumParams] = {
    " Low ", " Low Freq ", " Low Q ", nullptr, " Mid ", " Mid Freq ", " Miq Q ", nullptr,
    " High ", " High Freq ", " High Q ", nullptr,
};
// Must have its nulls where kParameterNames has them: hasText looks at the names alone before a
// label is copied.
const char* const kParameterLabels[Equaliser::kNumParams] = {
    " dB ", " Hz ", " ", nullptr, " dB ", " Hz ", " ", nullptr, " dB ", " Hz ", " ", nullptr,
};

// Each band owns four consecutive parameters: gain, frequency, Q, switch.
constexpr VstInt32 kParamsPerBand = 4;

bool isParameter(VstInt32 index)
{
    return index >= 0 && index < Equaliser::kNumParams;
}

bool hasText(VstInt32 index)
{
    return isParameter(index) && kParameterNames[index];
}

} // namespace

Equaliser::Equaliser(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams)
{
    setNumInputs(2);
    setNumOutputs(2);
    // The engine's own ID; the plug-in hosts load (EqualiserEdit) replaces it by
    // 'vEQ1', under which sessions and presets know it.
    setUniqueID(fourCharCode('V', 'E', 'Q', '1'));
    canMono();
    canProcessReplacing();
    setHostNames("VandrelEQ", "Vandrel Audio, support@vandrel.example", "VandrelEQ");
    for (VstInt32 p = 0; p < kNumPrograms; ++p) {
        for (VstInt32 i = 0; i < kNumParams; ++i)
            programs[p].values[i] = kPresets[p].values[i];
        std::memcpy(programs[p].name, kPresets[p].name, sizeof programs[p].name);
    }
    // Comes after the presets are copied, because it reads programs. During construction the
    // virtual setParameter resolves to this class's version, so no derived override runs yet.
    setProgram(0);
}

void Equaliser::designBand(FilterBank::Band band)
{
    // Band 1 starts at values[4]: gain 4, frequency 5, Q 6. The bank takes frequency and Q before
    // gain.
    const SharedValue<float>* values = programs[curProgram].values + band * kParamsPerBand;
    bank.design(band, values[1], values[2], values[0]);
}

void Equaliser::setParameter(VstInt32 index, float value)
{
    // A host value that is no number would poison the filters' state; others are held to 0 ... 1.
    if (!isParameter(index) || value != value)
        return;
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    programs[curProgram].values[index] = value;
    const FilterBank::Band band = (FilterBank::Band)(index / kParamsPerBand);
    // Index 7 is 7 / 4 = band 1 with remainder 3, its switch; index 5 leaves 1, a frequency, and
    // needs a new design.
    if (index % kParamsPerBand == 3)
        bank.switchBand(band, value);
    else
        designBand(band);
}

float Equaliser::getParameter(VstInt32 index)
{
    return isParameter(index) ? (float)programs[curProgram].values[index] : 0.0f;
}

void Equaliser::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    bank.process(inputs, outputs, sampleFrames);
}

void Equaliser::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    bank.processReplacing(inputs, outputs, sampleFrames);
}

void Equaliser::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kNumPrograms)
        return;
    // Set before the loop, since setParameter writes to the current program; otherwise the new
    // values would overwrite the old program's.
    curProgram = program;
    for (VstInt32 i = 0; i < kNumParams; ++i)
        setParameter(i, programs[program].values[i]);
}

void Equaliser::setProgramName(char* name)
{
    // The limit of 23 leaves the last of the 24 bytes for the terminator.
    shell::copyText(programs[curProgram].name, name, sizeof programs[curProgram].name - 1);
}

void Equaliser::getProgramName(char* name)
{
    getProgramNameIndexed(0, curProgram, name);
}

bool Equaliser::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    (void)category;
    return shell::programName(programs, index, text, sizeof programs[0].name - 1);
}

bool Equaliser::copyProgram(VstInt32 destination)
{
    if (destination < 0 || destination >= kNumPrograms)
        return false;
    const EqualiserProgram& source = programs[curProgram];
    for (VstInt32 i = 0; i < kNumParams; ++i)
        programs[destination].values[i] = (float)source.values[i];
    std::memcpy(programs[destination].name, source.name, sizeof source.name);
    return true;
}

void Equaliser::getParameterName(VstInt32 index, char* text)
{
    if (hasText(index))
        std::strcpy(text, kParameterNames[index]);
}

void Equaliser::getParameterLabel(VstInt32 index, char* label)
{
    if (hasText(index))
        std::strcpy(label, kParameterLabels[index]);
}

void Equaliser::getParameterDisplay(VstInt32 index, char* text)
{
    if (hasText(index))
        float2string(getDisplayValue(index), text);
}

float Equaliser::getDisplayValue(VstInt32 index)
{
    if (!hasText(index))
        return 0.0f;
    const float value = programs[curProgram].values[index];
    // hasText has ruled out remainder 3, so default means Q. A gain of 0.9 shows as 48 * 0.4 =
    // 19.2 dB.
    switch (index % kParamsPerBand) {
    case 0: return EqBiquad::gainDecibels(value);
    case 1: return EqBiquad::frequencyHz(FilterBank::typeOf((FilterBank::Band)(index / kParamsPerBand)), value);
    default: return EqBiquad::quality(value);
    }
}

void Equaliser::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    // The rate goes in first because the designs use it; the bank ignores one that is not finite
    // and positive, and the bands are then designed at the previous rate.
    bank.setDesignRate(rate);
    for (int band = 0; band < FilterBank::kNumBands; ++band)
        designBand((FilterBank::Band)band);
}

void Equaliser::setBlockSize(VstInt32 size)
{
    AudioEffectX::setBlockSize(size);
    // A size the bank refuses or cannot allocate leaves the old scratch buffers in place; longer
    // blocks are processed in pieces.
    bank.setScratchSize(size);
}

