// Plug-in side of the VST 2 interface: the base classes every plug-in derives
// from. The dispatcher lives here once; plug-ins only override operations.
#pragma once

#include <cstddef>

#include "AEffect.h"
#include "SharedValue.h"

class AEffEditor;

namespace shell {

// Room the dispatcher gives a plug-in for any text it writes for a host,
// terminator included; texts from a host are cut to fit before a plug-in sees them.
constexpr size_t kTextRoom = 256;
// Parameter names, labels and displays are often longer than the 8
// characters the interface promises; hosts give room for more, and this many
// fit every text of the suite.
constexpr size_t kParameterTextLength = 23;

} // namespace shell

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AEffect* getAeffect() { return &cEffect; }
    // Framework plug-ins are built without a host; the entry point attaches it afterwards.
    void setHostCallback(audioMasterCallback callback) { audioMaster = callback; }

    // Host requests, reached through the dispatcher.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    virtual void open() {}
    virtual void close() {}
    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char* name) { (void)name; }
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(VstInt32 index, char* label) { (void)index; (void)label; }
    virtual void getParameterDisplay(VstInt32 index, char* text) { (void)index; (void)text; }
    virtual void getParameterName(VstInt32 index, char* text) { (void)index; (void)text; }
    virtual VstInt32 getChunk(void** data, bool isPreset = false) { (void)data; (void)isPreset; return 0; }
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false)
    {
        (void)data; (void)byteSize; (void)isPreset;
        return 0;
    }
    // The dispatcher has already stored the value in sampleRate / blockSize.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setParameter(VstInt32 index, float value) { (void)index; (void)value; }
    virtual float getParameter(VstInt32 index) { (void)index; return 0.0f; }
    // Sets the parameter, then reports the value to the host (for indices the host knows).
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);

    // Descriptor set-up.
    virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() { return editor; }

    float getSampleRate() const { return sampleRate; }

    // Host queries available to every plug-in.
    virtual bool isInputConnected(VstInt32 input);
    virtual bool isOutputConnected(VstInt32 output);

    // Display texts used by the plug-ins; virtual so that a plug-in may change them.
    virtual void dB2string(float value, char* text);
    virtual void float2string(float value, char* text);
    virtual void long2string(VstInt32 value, char* text);

protected:
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setFlag(VstInt32 flag, bool state);

    audioMasterCallback audioMaster;
    AEffEditor* editor;
    SharedValue<float> sampleRate; // set on the host's thread, read on the audio thread too
    VstInt32 blockSize;
    VstInt32 numPrograms;
    VstInt32 numParams;
    // Set by the host's thread, read by audio and editor code too.
    SharedValue<VstInt32> curProgram;
    AEffect cEffect;
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams)
    {
    }

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    virtual bool canParameterBeAutomated(VstInt32 index) { return index >= 0 && index < numParams; }
    virtual bool string2parameter(VstInt32 index, char* text) { (void)index; (void)text; return false; }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
    {
        (void)category; (void)index; (void)text;
        return false;
    }
    virtual bool copyProgram(VstInt32 destination) { (void)destination; return false; }
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties)
    {
        (void)index; (void)properties;
        return false;
    }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties)
    {
        (void)index; (void)properties;
        return false;
    }
    virtual VstPlugCategory getPlugCategory() { return kPlugCategUnknown; }
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput)
    {
        (void)pluginInput; (void)pluginOutput;
        return false;
    }
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput)
    {
        (void)pluginInput; (void)pluginOutput;
        return false;
    }
    virtual bool setBypass(bool onOff) { (void)onOff; return false; }
    // The names set with setHostNames; unanswered while a name is null.
    virtual bool getEffectName(char* name) { return answerName(name, hostNames.effect); }
    virtual bool getVendorString(char* text) { return answerName(text, hostNames.vendor); }
    virtual bool getProductString(char* text) { return answerName(text, hostNames.product); }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 canDo(char* text) { (void)text; return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return 2300; }

    virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    // The names hosts list the plug-in under: texts that live as long as the plug-in.
    void setHostNames(const char* effect, const char* vendor, const char* product)
    {
        hostNames = {effect, vendor, product};
    }

    // Host calls.
    // 1 when the host says it can, -1 when it says it cannot, 0 when it does not know.
    virtual VstInt32 canHostDo(const char* text);
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);

    // Speaker arrangements: allocate with room for numChannels speakers, free, and copy.
    static bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 numChannels);
    static bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    static bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);

private:
    static bool answerName(char* text, const char* name);

    struct HostNames {
        const char* effect;
        const char* vendor;
        const char* product;
    };
    HostNames hostNames = {nullptr, nullptr, nullptr};
};

// Editor side of the interface. The effect owns its editor and deletes it.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect), systemWindow(nullptr), updateFlag(false) {}
    virtual ~AEffEditor() {}

    virtual VstInt32 getRect(ERect** rect)
    {
        *rect = nullptr;
        return 0;
    }
    virtual VstInt32 open(void* ptr)
    {
        systemWindow = ptr;
        return 0;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual void idle()
    {
        if (updateFlag) {
            updateFlag = false;
            update();
        }
    }
    virtual void update() {}
    virtual void postUpdate() { updateFlag = true; }
    virtual VstInt32 onKeyDown(VstKeyCode& keyCode) { (void)keyCode; return -1; }
    virtual VstInt32 onKeyUp(VstKeyCode& keyCode) { (void)keyCode; return -1; }
    virtual VstInt32 setKnobMode(VstInt32 mode) { (void)mode; return 0; }

    AudioEffect* getEffect() { return effect; }
    void* getSystemWindow() { return systemWindow; }

protected:
    AudioEffect* effect;
    void* systemWindow;
    bool updateFlag;
};
