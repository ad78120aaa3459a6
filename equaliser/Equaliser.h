// VandrelEQ's parameters and programs, mapped onto the filter bank.
#pragma once

#include "FilterBank.h"
#include "shell/AudioEffect.h"

struct EqualiserProgram {
    SharedValue<float> values[12]; // normalised, in parameter order; the editor reads them on its own thread
    char name[24];
};

class Equaliser : public AudioEffectX {
public:
    static constexpr VstInt32 kNumPrograms = 5;
    static constexpr VstInt32 kNumParams = 12;
    enum Parameter {
        kLowGain, kLowFreq, kLowQ, kLowOn,
        kMidGain, kMidFreq, kMidQ, kMidOn,
        kHighGain, kHighFreq, kHighQ, kHighOn,
    };

    explicit Equaliser(audioMasterCallback audioMaster);

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool copyProgram(VstInt32 destination) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;

    // The current program's value of a gain, frequency or Q parameter in dB,
    // Hz or Q; 0 for the switches and other indices.
    float getDisplayValue(VstInt32 index);
    // The left channel's filter of a band, as the response display reads it.
    const EqBiquad& leftFilter(FilterBank::Band band) const { return bank.filter(0, band); }

private:
    void designBand(FilterBank::Band band);

    FilterBank bank;
    EqualiserProgram programs[kNumPrograms];
};
