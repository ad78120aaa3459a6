// The LV2 form of a suite plug-in: one adapter for every deliverable. It
// creates the plug-in through the library's own VST 2 entry function with a
// host callback of its own and drives it through the descriptor, as a VST 2
// host would, so both forms run the same code and sound the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "shell/AEffect.h"
#include "shell/lv2/Lv2Ports.h"

namespace shell::lv2 {

typedef AEffect*(VST_CALL* EntryFunction)(audioMasterCallback host);

// A user interface showing an instance's editor; told when the instance goes first.
class AttachedUi {
public:
    virtual void detach() = 0;

protected:
    ~AttachedUi() = default;
};

// The descriptor of the library's one plug-in (the URI outlives the process's use of it).
const LV2_Descriptor* pluginDescriptor(const char* uri, EntryFunction entry);

class Lv2Effect {
public:
    // Null when the plug-in cannot be made (no host answer, allocation failure).
    static Lv2Effect* create(EntryFunction entry, double sampleRate, const LV2_Feature* const* features);
    ~Lv2Effect();
    Lv2Effect(const Lv2Effect&) = delete;
    Lv2Effect& operator=(const Lv2Effect&) = delete;

    void connect(uint32_t port, void* data);
    void activate();
    void deactivate();
    void run(uint32_t frames);
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // Identifies our instances among the handles a host passes to a UI.
    bool isValid() const { return magic_ == kMagic; }
    AEffect* effect() { return effect_; }
    const PortLayout& layout() const { return layout_; }

    // The editor's edits, recorded by the host callback on whatever thread the
    // plug-in reports them from, and collected on the user-interface thread.
    enum EditFlags : unsigned { kEditBegan = 1, kEditValue = 2, kEditEnded = 4 };
    unsigned takeEdit(VstInt32 parameter, float& value);
    // The UI showing this instance's editor, if any (user-interface thread only).
    AttachedUi* ui = nullptr;

private:
    static constexpr uint32_t kMagic = 0x566c7632; // "Vlv2"
    // Longest block handed to the plug-in; longer host blocks are cut into pieces.
    static constexpr uint32_t kLongestBlock = 8192;

    Lv2Effect(AEffect* effect, double sampleRate, uint32_t blockLength, const LV2_URID_Map* map);
    static VstIntPtr VST_CALL hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, float opt);

    float portValue(VstInt32 parameter) const;
    void applyControls();
    // Selects a program the way a VST 2 host does, then sets every value that differs from it.
    void selectProgram(VstInt32 program, const float* values, VstInt32 count);
    void readTime();
    void fillTimeInfo();
    void advanceTime(uint32_t frames);

    uint32_t magic_ = kMagic;
    AEffect* effect_;
    PortLayout layout_;
    double sampleRate_;
    uint32_t blockLength_;

    std::vector<float*> inputPorts_, outputPorts_;
    const void* timePort_ = nullptr;
    const float* programPort_ = nullptr;
    std::vector<const float*> parameterPorts_;
    VstInt32 lastProgram_;
    std::vector<float> lastValues_;

    // Inputs are copied before processing: a plug-in may write into its input
    // buffers, which an LV2 host owns.
    std::vector<float> inputCopies_;
    std::vector<float*> inputBlock_, outputBlock_;

    std::unique_ptr<std::atomic<float>[]> editedValues_;
    std::unique_ptr<std::atomic<unsigned>[]> editFlags_;

    struct Uris {
        LV2_URID atomBlank = 0, atomObject = 0, atomInt = 0, atomLong = 0, atomFloat = 0, atomDouble = 0,
                 atomVector = 0, timePosition = 0, timeFrame = 0, timeSpeed = 0, timeBpm = 0, timeBar = 0,
                 timeBarBeat = 0, timeBeatsPerBar = 0, timeBeatUnit = 0, stateProgram = 0, stateParameters = 0;
    } uris_;
    bool mapped_ = false;

    // The transport as the host last described it, moved on by the frames run since.
    struct Transport {
        double frame = 0.0;
        double speed = 0.0;
        double beatsPerMinute = 120.0; // until a host says otherwise, the usual default
        double beat = 0.0;             // beats since the start, in the host's beat unit
        double beatsPerBar = 4.0;
        double beatUnit = 4.0;
        bool changed = false;
    } transport_;
    VstTimeInfo timeInfo_{};
};

} // namespace shell::lv2
