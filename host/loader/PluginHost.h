// The host side: loads any VST 2 library through its exported entry function
// and talks to it only through the descriptor. Used by fxhost and by the tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/AEffect.h"

namespace host {

// Every text buffer handed to a plug-in: far beyond the interface's limits.
constexpr size_t kTextBufferBytes = 512;
// The most inputs or outputs a descriptor may claim; no plug-in has more, and
// the hosts here refuse or fail one that does.
constexpr int kMostPins = 256;

// What the host answers and what it has been told; one per loaded plug-in.
struct HostState {
    VstIntPtr version = 2400;         // answer to audioMasterVersion (0: "no host")
    double tempo = 120.0;             // reported in the time information
    bool giveTimeInfo = true;         // false: audioMasterGetTime answers 0
    bool automationWriting = false;   // sets kVstAutomationWriting in the time information
    int connectedInputs = -1;         // pins answered connected (-1: every pin)
    int connectedOutputs = -1;
    double sampleRate = 44100.0;
    VstInt32 blockSize = 1024;
    double samplePosition = 0.0;

    struct Event {
        VstInt32 opcode;
        VstInt32 index;
        float value;
    };
    std::vector<Event> events; // automate, begin-edit and end-edit calls, in order
    VstTimeInfo timeInfo{};
};

// What a plug-in's code did to the calling thread's floating-point control
// register (MXCSR): every call into it, its library's loading and unloading
// included, runs under the host's own register, which is put back after a call
// that changed its control bits. How many calls changed it, and what the first
// of them left (0 when none did).
class ControlRegisterChanges {
public:
    uint64_t count() const { return count_.load(); }
    uint32_t first() const { return first_.load(); }

    // Saves the register for the length of one call, and puts it back after it.
    class Guard {
    public:
        explicit Guard(ControlRegisterChanges& changes);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        ControlRegisterChanges& changes_;
        const uint32_t saved_;
    };

private:
    std::atomic<uint64_t> count_{0};
    std::atomic<uint32_t> first_{0};
};

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // False with a one-line reason in error() when the file is not a loadable plug-in library.
    bool load(const std::string& path);
    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    typedef AEffect*(VST_CALL* EntryFunction)(audioMasterCallback);
    EntryFunction entry() const { return entry_; }
    // Loading runs the library's static initialisers: some switch flush-to-zero on there.
    const ControlRegisterChanges& controlRegister() const { return controlRegister_; }

private:
    ControlRegisterChanges controlRegister_;
    void* handle_ = nullptr;
    EntryFunction entry_ = nullptr;
    std::string error_;
    std::string path_;
};

// One plug-in instance, created through the library's entry function.
class HostedPlugin {
public:
    explicit HostedPlugin(HostState state = HostState());
    ~HostedPlugin(); // closes the effect
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    // Calls the entry function; false with a reason when it gives no usable descriptor.
    bool create(const PluginLibrary& library);
    const std::string& error() const { return error_; }
    AEffect* effect() { return effect_; }
    HostState& state() { return state_; }
    void close();

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);

    std::string parameterName(VstInt32 index);
    std::string parameterLabel(VstInt32 index);
    std::string parameterDisplay(VstInt32 index);
    std::string programName();
    std::string effectName();
    std::string vendorString();
    std::string productString();
    // False when the plug-in does not name programs by index.
    bool programNameIndexed(VstInt32 program, std::string& name);
    void setProgram(VstInt32 program);
    VstInt32 program();
    void setSampleRate(float rate);
    void setBlockSize(VstInt32 size);
    void resume();
    void suspend();
    void open() { dispatch(effOpen); }

    bool canReplace() const { return effect_ && (effect_->flags & effFlagsCanReplacing); }
    const ControlRegisterChanges& controlRegister() const { return controlRegister_; }
    // How often the plug-in made a host call, and when it made it first (1, 2, ... in call
    // order; 0 never). Counted on whatever thread the plug-in calls from.
    uint64_t calls(VstInt32 opcode) const;
    uint64_t firstCall(VstInt32 opcode) const;
    // Runs one block: processReplacing when the plug-in offers it, else clears the outputs
    // (`outputs` of them; -1: as many as the descriptor says now) and accumulates.
    void processBlock(float** inputs, float** outputs, VstInt32 frames, int outputCount = -1);
    void processAccumulating(float** inputs, float** outputs, VstInt32 frames);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);

    static VstIntPtr VST_CALL callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                       void* ptr, float opt);

private:
    std::string text(VstInt32 opcode, VstInt32 index);
    bool text(VstInt32 opcode, VstInt32 index, VstIntPtr value, std::string& text);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    static constexpr int kCountedOpcodes = 64;
    HostState state_;
    std::atomic<uint64_t> calls_[kCountedOpcodes] = {};
    std::atomic<uint64_t> firstCalls_[kCountedOpcodes] = {};
    std::atomic<uint64_t> callSequence_{0};
    ControlRegisterChanges controlRegister_;
    AEffect* effect_ = nullptr;
    std::string error_;
};

} // namespace host
