// Vandrelizer: a stereo hard clipper with input gain, threshold and output gain.
#pragma once

#include "clipper/ClipKernel.h"
#include "shell/AudioEffect.h"

// The values are set on the host's thread while the audio thread reads them.
struct ClipperProgram {
    SharedValue<float> gain;      // input gain 1 + gain
    SharedValue<float> threshold; // clip level, linear
    SharedValue<float> drive;     // output gain 1 + 2 * drive
    char name[100];
};

class Clipper : public AudioEffectX {
public:
    static constexpr VstInt32 kNumPrograms = 8;
    static constexpr VstInt32 kNumParams = 3;
    enum Parameter { kGain, kThreshold, kDrive };

    explicit Clipper(audioMasterCallback audioMaster);

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void suspend() override {}

private:
    template <bool accumulate>
    void render(float** inputs, float** outputs, VstInt32 sampleFrames);

    ClipperProgram programs[kNumPrograms];
    const ClipKernel kernel;
};
