// Polytap: ten delay voices with tempo sync and filters, ten modulators and a
// routing matrix between host channels, voices and internal buses.
#pragma once

#include <atomic>

#include "polytap/DelayNetwork.h"
#include "polytap/ParameterMap.h"
#include "polytap/PolytapPrograms.h"
#include "polytap/editor/EditorFactory.h"
#include "polytap/voices/Modulator.h"
#include "shell/AudioEffect.h"

struct PolytapProgram {
    std::atomic<float> values[polytap::kNumParams]; // modulators write them from the audio thread
    char name[256];
};

class PolytapPlugin : public AudioEffectX, public ModulationTarget {
public:
    explicit PolytapPlugin(audioMasterCallback audioMaster);
    ~PolytapPlugin() override; // writes the program dump

    void setParameter(VstInt32 number, float value) override;
    float getParameter(VstInt32 number) override;
    void setParameterAutomated(VstInt32 number, float value) override
    {
        AudioEffectX::setParameterAutomated(number, value);
    }
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

    void getParameterName(VstInt32 number, char* text) override;
    void getParameterLabel(VstInt32 number, char* text) override;
    void getParameterDisplay(VstInt32 number, char* text) override;

    void setSampleRate(float rate) override;
    float getSampleRate() const override { return AudioEffectX::getSampleRate(); }
    void suspend() override;
    void resume() override;

    VstPlugCategory getPlugCategory() override { return kPlugCategRoomFx; }
    VstInt32 canDo(char* text) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput) override;
    bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput) override;

    // For the editor: the channel counts the routing places are built from, and
    // the voices its value texts read. Changes go through setParameter.
    int inputCount() const { return network.inputCount(); }
    int outputCount() const { return network.outputCount(); }
    int inputPlaces() const { return network.inputPlaces(); }
    int outputPlaces() const { return network.outputPlaces(); }
    FilteredDelayVoice& voice(int index) { return network.voice(index); }

private:
    // Asks the host which pins are connected; only when the configuration can change
    // (construction, resume, a new speaker arrangement), never while processing.
    void askPins();
    void takeVoiceRequests();
    void notifyEditor(VstInt32 number, float value);
    void modulatorDisplay(const Modulator& modulator, VstInt32 field, char* text);
    void dumpPrograms() const;

    VstSpeakerArrangement* inputArrangement = nullptr;
    VstSpeakerArrangement* outputArrangement = nullptr;
    polytap::DelayNetwork network;
    StepModulator modulators[polytap::kNumModulators];
    PolytapProgram programs[polytap::kNumPrograms];
    // The program setParameter writes into; curProgram's twin for the audio thread.
    std::atomic<VstInt32> currentProgram{0};
    std::atomic<bool> inputConnected[polytap::kMaxChannels] = {};
    std::atomic<bool> outputConnected[polytap::kMaxChannels] = {};
    // What suspend and resume ask of the voices, done on the audio thread.
    enum VoiceRequest { kClearVoices = 1, kResumeVoices = 2 };
    std::atomic<int> voiceRequests{0};
    // Asked once: whether time information may be requested at all.
    bool hostSendsTimeInfo = false;
    AEffGUIEditor* gui = nullptr; // the editor, null when there is none
};
