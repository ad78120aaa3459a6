/*
 * Loads a VST 2 library, creates instances through its entry function and carries calls both ways
 * between host and plug-in. Outgoing calls go through the descriptor's function pointers, under a
 * guard that puts the floating-point control register back. Calls coming back arrive at one static
 * callback, which finds the owning HostedPlugin and answers from its HostState. The setters and
 * process calls keep that state in step with what the plug-in was told. A library must be loaded
 * before create() and must outlive the instances made from it, because their code lives in it.
 */
#include "PluginHost.h"

#include <cstring>

#include <xmmintrin.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

// The host callback receives only the effect; the descriptor's host field leads
// back to its HostedPlugin without a lock. While the entry function runs that
// field is not set yet (the version query passes null, constructors pass their
// own descriptor), so calls made during creation go to the plug-in being created.
thread_local HostedPlugin* creating = nullptr;

// Outside create() the fallback is null, so an effect with no user field gives null and the caller
// has to cope with that. The fallback is per thread: two threads can create plug-ins at once
// without taking each other's calls.
HostedPlugin* pluginFor(AEffect* effect)
{
    if (effect && effect->user)
        return static_cast<HostedPlugin*>(effect->user);
    return creating;
}

} // namespace

// Plug-ins that switch on flush-to-zero and leave it on would otherwise change
// how the host, and every other plug-in on that thread, computes. Only the
// control bits count: the exception flags below them are sticky status that
// any arithmetic sets.
ControlRegisterChanges::Guard::Guard(ControlRegisterChanges& changes) : changes_(changes), saved_(_mm_getcsr()) {}

ControlRegisterChanges::Guard::~Guard()
{
    // Bits 6 to 15. With 0x1f80 saved, a plug-in leaving 0x9fc0 differs by 0x8040 and is counted;
    // one leaving 0x1fa0 differs only by the status flag 0x20, which the mask drops.
    constexpr uint32_t kControlBits = 0xffc0u;
    const uint32_t now = _mm_getcsr();
    if (((now ^ saved_) & kControlBits) == 0)
        return;
    _mm_setcsr(saved_);
    uint32_t none = 0;
    // Succeeds only while first_ is still 0, so later changes, from this thread or another, leave
    // the first value in place.
    changes_.first_.compare_exchange_strong(none, now);
    ++changes_.count_;
}

PluginLibrary::~PluginLibrary()
{
    // Unloading runs the library's static destructors, which can change the register too. The
    // guard is a local, so it is gone before the member it refers to is destroyed.
    ControlRegisterChanges::Guard guard(controlRegister_);
#if defined(_WIN32)
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (handle_)
        dlclose(handle_);
#endif
}

bool PluginLibrary::load(const std::string& path)
{
    path_ = path;
    ControlRegisterChanges::Guard guard(controlRegister_);
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error_ = path + ": not a loadable library (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    handle_ = module;
    entry_ = reinterpret_cast<EntryFunction>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    // Older VST 2 plug-ins export their entry function as main, so that name is tried second.
    if (!entry_)
        entry_ = reinterpret_cast<EntryFunction>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
#else
    // dlopen looks up a name without a slash on the system's library search path, not in the
    // current directory. So "gain.so" becomes "./gain.so", while "build/gain.so" stays as it is.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later call.
    // RTLD_LOCAL keeps the library's symbols from being bound by libraries loaded after it.
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* reason = dlerror();
        error_ = path + ": not a loadable library (" + (reason ? reason : "unknown reason") + ")";
        return false;
    }
    entry_ = reinterpret_cast<EntryFunction>(dlsym(handle_, "VSTPluginMain"));
    if (!entry_)
        entry_ = reinterpret_cast<EntryFunction>(dlsym(handle_, "main"));
#endif
    // The handle is kept on this failure, so the destructor still unloads the library. create()
    // goes by entry() and not by loaded().
    if (!entry_) {
        error_ = path + ": no VST 2 entry function (neither VSTPluginMain nor main is exported)";
        return false;
    }
    return true;
}

HostedPlugin::HostedPlugin(HostState state) : state_(std::move(state))
{
    state_.events.reserve(4096); // automation arriving on the audio thread rarely allocates
}

HostedPlugin::~HostedPlugin()
{
    close();
}

bool HostedPlugin::create(const PluginLibrary& library)
{
    if (!library.entry()) {
        error_ = library.error().empty() ? "library not loaded" : library.error();
        return false;
    }
    // Must be set before the entry function runs: a plug-in may call the host from its
    // constructor, when no descriptor leads back here yet.
    creating = this;
    AEffect* effect;
    {
        ControlRegisterChanges::Guard guard(controlRegister_);
        effect = library.entry()(&HostedPlugin::callback);
    }
    creating = nullptr;
    if (!effect) {
        error_ = library.path() + ": the entry function returned no plug-in";
        return false;
    }
    if (effect->magic != kEffectMagic) {
        error_ = library.path() + ": the descriptor has a wrong magic number (not a VST 2 plug-in)";
        return false; // not ours to close: its dispatcher cannot be trusted
    }
    if (!effect->dispatcher) {
        error_ = library.path() + ": the descriptor has no dispatcher";
        return false; // nothing to close it with
    }
    // Set only after every check has passed; until then effect_ is null and the other methods
    // treat the instance as having no plug-in. From the next line on, callback() finds this
    // instance through the descriptor, whatever thread it is called from.
    effect_ = effect;
    effect_->user = this;
    return true;
}

void HostedPlugin::close()
{
    if (!effect_)
        return;
    AEffect* effect = effect_;
    // Cleared before the call, so a second close(), from the destructor or from within effClose,
    // returns at once. The user field stays set, so host calls made while closing are still
    // answered. The descriptor must not be touched afterwards: a plug-in normally frees it here.
    effect_ = nullptr;
    ControlRegisterChanges::Guard guard(controlRegister_);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

VstIntPtr HostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (!effect_)
        return 0;
    // Sent through close() so that effect_ is dropped as well; otherwise the destructor would
    // close the same effect again.
    if (opcode == effClose) {
        close();
        return 1;
    }
    ControlRegisterChanges::Guard guard(controlRegister_);
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void HostedPlugin::setParameter(VstInt32 index, float value)
{
    if (!effect_ || !effect_->setParameter)
        return;
    ControlRegisterChanges::Guard guard(controlRegister_);
    effect_->setParameter(effect_, index, value);
}

float HostedPlugin::getParameter(VstInt32 index)
{
    if (!effect_ || !effect_->getParameter)
        return 0.0f;
    ControlRegisterChanges::Guard guard(controlRegister_);
    return effect_->getParameter(effect_, index);
}

bool HostedPlugin::text(VstInt32 opcode, VstInt32 index, VstIntPtr value, std::string& text)
{
    // Plug-ins may fill the buffer without a terminator: the last byte is never theirs.
    char buffer[kTextBufferBytes] = {};
    // The buffer starts zeroed, so an opcode the plug-in ignores gives an empty text. At most 511
    // characters come back.
    const bool answered = dispatch(opcode, index, value, buffer) != 0;
    buffer[sizeof buffer - 1] = 0;
    text = buffer;
    return answered;
}

std::string HostedPlugin::text(VstInt32 opcode, VstInt32 index)
{
    std::string result;
    // The plug-in's return value is dropped here: whatever it wrote into the buffer counts as the
    // text.
    text(opcode, index, 0, result);
    return result;
}

bool HostedPlugin::programNameIndexed(VstInt32 program, std::string& name)
{
    return text(effGetProgramNameIndexed, program, 0, name);
}

std::string HostedPlugin::parameterName(VstInt32 index) { return text(effGetParamName, index); }
std::string HostedPlugin::parameterLabel(VstInt32 index) { return text(effGetParamLabel, index); }
std::string HostedPlugin::parameterDisplay(VstInt32 index) { return text(effGetParamDisplay, index); }
std::string HostedPlugin::programName() { return text(effGetProgramName, 0); }
std::string HostedPlugin::effectName() { return text(effGetEffectName, 0); }
std::string HostedPlugin::vendorString() { return text(effGetVendorString, 0); }
std::string HostedPlugin::productString() { return text(effGetProductString, 0); }
void HostedPlugin::setProgram(VstInt32 program) { dispatch(effSetProgram, 0, program); }
VstInt32 HostedPlugin::program() { return (VstInt32)dispatch(effGetProgram); }

void HostedPlugin::setSampleRate(float rate)
{
    // Recorded before the dispatch, because the plug-in may ask for the sample rate while it
    // handles the change and must get the new one.
    state_.sampleRate = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void HostedPlugin::setBlockSize(VstInt32 size)
{
    state_.blockSize = size;
    dispatch(effSetBlockSize, 0, size);
}

void HostedPlugin::resume() { dispatch(effMainsChanged, 0, 1); }
void HostedPlugin::suspend() { dispatch(effMainsChanged, 0, 0); }

void HostedPlugin::processAccumulating(float** inputs, float** outputs, VstInt32 frames)
{
    if (effect_ && effect_->process) {
        ControlRegisterChanges::Guard guard(controlRegister_);
        effect_->process(effect_, inputs, outputs, frames);
    }
    // The position moves on even when there was nothing to call, so the time information follows
    // the blocks the host has run.
    state_.samplePosition += frames;
}

void HostedPlugin::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    if (effect_ && effect_->processReplacing) {
        ControlRegisterChanges::Guard guard(controlRegister_);
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
    state_.samplePosition += frames;
}

void HostedPlugin::processBlock(float** inputs, float** outputs, VstInt32 frames, int outputCount)
{
    if (canReplace()) {
        processReplacing(inputs, outputs, frames);
        return;
    }
    // An outputCount of 2 clears two buffers; -1 takes numOutputs from the descriptor, or 0 once
    // the plug-in is closed. The outputs array needs at least that many pointers. Clearing is
    // needed because process adds to what the buffers hold.
    const int count = outputCount >= 0 ? outputCount : effect_ ? effect_->numOutputs : 0;
    for (int c = 0; c < count; ++c)
        std::memset(outputs[c], 0, sizeof(float) * (frames > 0 ? frames : 0));
    processAccumulating(inputs, outputs, frames);
}

VstIntPtr VST_CALL HostedPlugin::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt)
{
    HostedPlugin* plugin = pluginFor(effect);
    // With no instance to ask, the version query still gets 2400, the default of
    // HostState::version, and everything else gets 0.
    if (!plugin)
        return opcode == audioMasterVersion ? 2400 : 0;
    return plugin->answer(opcode, index, value, ptr, opt);
}

uint64_t HostedPlugin::calls(VstInt32 opcode) const
{
    return opcode >= 0 && opcode < kCountedOpcodes ? calls_[opcode].load() : 0;
}

uint64_t HostedPlugin::firstCall(VstInt32 opcode) const
{
    return opcode >= 0 && opcode < kCountedOpcodes ? firstCalls_[opcode].load() : 0;
}

VstIntPtr HostedPlugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (opcode >= 0 && opcode < kCountedOpcodes) {
        // Counted from 1, so that 0 can mean never. For the calls version, time, version, the
        // first-call numbers are 1 and 2 and the version count is 2. The old count is 0 for one
        // caller only, even across threads, so firstCalls_ is written once.
        const uint64_t sequence = ++callSequence_;
        if (calls_[opcode]++ == 0)
            firstCalls_[opcode] = sequence;
    }
    switch (opcode) {
    case audioMasterVersion:
        return state_.version;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        state_.events.push_back({opcode, index, opt});
        return opcode == audioMasterAutomate ? 0 : 1;
    // A non-zero value asks about an output, zero about an input, and the answer 0 means
    // connected. With connectedOutputs at 2, outputs 0 and 1 answer 0 and output 2 answers 1; at
    // -1 every pin answers 0.
    case audioMasterPinConnected: {
        int connected = value ? state_.connectedOutputs : state_.connectedInputs;
        return connected < 0 || index < connected ? 0 : 1;
    }
    case audioMasterGetTime: {
        if (!state_.giveTimeInfo)
            return 0;
        // The plug-in gets a pointer into this instance's state, and the next query overwrites
        // what it points to.
        VstTimeInfo& info = state_.timeInfo;
        std::memset(&info, 0, sizeof info);
        info.samplePos = state_.samplePosition;
        info.sampleRate = state_.sampleRate;
        info.tempo = state_.tempo;
        // Position in quarter notes: 88200 samples at 44100 Hz are 2 seconds, which at a tempo of
        // 120 makes 4.0.
        info.ppqPos = state_.samplePosition / state_.sampleRate * state_.tempo / 60.0;
        info.timeSigNumerator = 4;
        info.timeSigDenominator = 4;
        info.flags = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | kVstTransportPlaying;
        if (state_.automationWriting)
            info.flags |= kVstAutomationWriting;
        return reinterpret_cast<VstIntPtr>(&info);
    }
    case audioMasterGetSampleRate:
        return (VstIntPtr)state_.sampleRate;
    case audioMasterGetBlockSize:
        return state_.blockSize;
    case audioMasterGetCurrentProcessLevel:
        return 4; // offline
    case audioMasterGetAutomationState:
        return state_.automationWriting ? 3 : 1;
    // sizeof counts the terminator, so 16 characters are compared and a longer text that merely
    // starts the same does not match. The answer -1 is a plain no, 0 means the host does not know.
    case audioMasterCanDo:
        // Compared no further than the query's own length: the plug-in's text may lack its end.
        if (ptr && std::strncmp(static_cast<const char*>(ptr), "sendVstTimeInfo", sizeof "sendVstTimeInfo") == 0)
            return state_.giveTimeInfo ? 1 : -1;
        return 0;
    case audioMasterIOChanged:
    case audioMasterSizeWindow:
    case audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

} // namespace host
