// Hostile and careless hosts: reproducible random sequences of the calls a
// host can make, with values no host should send, against each library of the
// suite loaded through its entry point. A fault shows as a sanitizer report,
// as a broken invariant checked after every call, or as a plug-in that what a
// host does to reset it (program, parameters, suspend and resume) cannot bring
// back to finite output.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SuitePlugins.h"
#include "host/loader/PluginHost.h"

#if defined(__SANITIZE_ADDRESS__)
#define STRESS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STRESS_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(STRESS_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using stress::SuitePlugin;

constexpr int kSequences = 24;
constexpr int kCallsPerSequence = 400;
constexpr uint32_t kFirstSeed = 20240611;

#if defined(STRESS_ADDRESS_SANITIZER)
// Audio buffers end exactly after their frames, so the sanitizer sees any access beyond.
constexpr size_t kGuardSamples = 0;
#else
constexpr size_t kGuardSamples = 16;
#endif
// Bytes after each text room that must stay as they are.
constexpr size_t kTextCanary = 16;
constexpr char kCanaryByte = '\x5a';

// What the sequence is doing, printed when a sanitizer stops the process.
char currentCall[192] = "no call yet";

#if defined(STRESS_ADDRESS_SANITIZER)
void printCurrentCall()
{
    std::fprintf(stderr, "stress: the report came during %s\n", currentCall);
}
#endif

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t next() { return engine_(); }
    int below(int n) { return n > 0 ? (int)(engine_() % (uint32_t)n) : 0; }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool percent(int p) { return below(100) < p; }
    float unit() { return (float)(engine_() >> 8) * (1.0f / 16777216.0f); }
    float signedUnit() { return 2.0f * unit() - 1.0f; }
    template <class T, size_t N>
    const T& pick(const T (&table)[N])
    {
        return table[below((int)N)];
    }

private:
    std::mt19937 engine_;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();
const float kSubnormal = 1e-40f;

const float kHostileFloats[] = {
    kNaN,  -kNaN, kInfinity, -kInfinity, FLT_MAX, -FLT_MAX, 1e30f, -1e30f, 1e10f, -1e10f, 65536.0f, 100.0f,
    2.0f,  1.0000001f, 1.0f, 0.99999994f, 0.5f, 1e-7f, FLT_MIN, kSubnormal, 0.0f, -0.0f, -kSubnormal,
    -0.5f, -1.0f, -2.0f, -100.0f,
};

const VstInt32 kHostileIndices[] = {
    INT32_MIN, INT32_MIN + 1, -100000, -241, -13, -2, -1, 241, 242, 1000, 65535, 65536, INT32_MAX - 1, INT32_MAX,
};

const VstIntPtr kHostileValues[] = {
    std::numeric_limits<VstIntPtr>::min(), INT32_MIN, -1000, -2, -1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 16, 255,
    256, 65536, INT32_MAX, (VstIntPtr)((int64_t)1 << 31), std::numeric_limits<VstIntPtr>::max(),
};

const float kSampleRates[] = {
    kNaN, kInfinity, -kInfinity, -44100.0f, 0.0f, -0.0f, kSubnormal, 1e-30f, 1.0f, 100.0f, 8000.0f, 22050.0f,
    44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 768000.0f, 1e7f, 1e30f, FLT_MAX,
};

// Block sizes a host announces. None is so large that honouring it would take gigabytes.
const VstIntPtr kBlockSizes[] = {
    std::numeric_limits<VstIntPtr>::min(), INT32_MIN, -1, 0, 1, 7, 64, 512, 1024, 4096, 44100, 44101, 50000,
    1 << 20, std::numeric_limits<VstIntPtr>::max(),
};

// Frame counts of processing calls: nothing, the odd and the usual sizes, and longer than any announcement.
const VstInt32 kFrameCounts[] = {INT32_MIN, -1024, -1, 0, 1, 2, 3, 7, 31, 63, 64, 65, 127, 511, 512, 513, 1023, 1024, 1025};
const VstInt32 kLongFrameCounts[] = {4096, 4097, 8191, 44099, 44100, 44101, 50000};

const float kSpecialSamples[] = {kNaN,     kInfinity,   -kInfinity, FLT_MAX, -FLT_MAX, kSubnormal,
                                 -kSubnormal, FLT_MIN / 4, -0.0f,    1e30f,   -1e30f};

// Texts a host might send: empty, numbers of every form, format directives, long and binary ones.
const char* const kTextSeeds[] = {
    "",     "0",     "0.5",   "1",      "-1",     "1e38",     "1e39",  "-1e39",   "nan",    "-nan",
    "inf",  "-inf",  "0x10",  "  12  ", "12abc",  "%n%n%n%n", "%s%s%s", "%f%f",   "\t\n",   "2in2out",
    "receiveVstTimeInfo", "sendVstEvents", "bypass", "1in1out", "8in8out", "99999999999999999999999",
};

struct HostText {
    explicit HostText(size_t room) : room(room), bytes(room + kTextCanary, kCanaryByte)
    {
        std::memset(bytes.data(), 'u', room - 1);
        bytes[room - 1] = 0;
    }
    char* data() { return bytes.data(); }
    // Terminated inside the room, nothing written after it.
    bool intact() const
    {
        if (!std::memchr(bytes.data(), 0, room))
            return false;
        for (size_t i = room; i < bytes.size(); ++i)
            if (bytes[i] != kCanaryByte)
                return false;
        return true;
    }

    size_t room;
    std::vector<char> bytes;
};

// What the interface guarantees for each text a host asks for.
size_t textRoom(VstInt32 opcode)
{
    switch (opcode) {
    case effGetProgramName:
    case effGetProgramNameIndexed:
        return kVstMaxProgNameLen + 1;
    case effGetEffectName:
        return kVstMaxEffectNameLen + 1;
    case effGetVendorString:
    case effGetProductString:
        return kVstMaxVendorStrLen + 1;
    default:
        return 64; // parameter texts: hosts pass more than the 8 + 1 of old
    }
}

// One channel of a block: `frames` samples (at least a few, for calls that must not touch any), then guards.
class Channel {
public:
    Channel(VstInt32 frames, float fill) : frames_(frames > 0 ? (size_t)frames : kUntouchable)
    {
        const size_t n = frames_ + kGuardSamples;
        samples_.reset(new float[n]);
        for (size_t i = 0; i < n; ++i)
            samples_[i] = i < frames_ ? fill : kGuardValue;
    }
    float* data() { return samples_.get(); }
    size_t frames() const { return frames_; }
    bool guardsIntact() const
    {
        for (size_t i = frames_; i < frames_ + kGuardSamples; ++i)
            if (std::memcmp(&samples_[i], &kGuardValue, sizeof(float)) != 0)
                return false;
        return true;
    }
    bool allEqual(float value) const
    {
        for (size_t i = 0; i < frames_; ++i)
            if (std::memcmp(&samples_[i], &value, sizeof(float)) != 0)
                return false;
        return true;
    }

private:
    static constexpr size_t kUntouchable = 16;
    static constexpr float kGuardValue = -12345.678f;
    size_t frames_;
    std::unique_ptr<float[]> samples_;
};

enum class Layout { kSeparate, kInPlace, kSharedChannel };

// The channel arrays of one processing call, as the host hands them over.
class Block {
public:
    Block(const AEffect& effect, VstInt32 frames, Layout layout, float outputFill)
    {
        const int inputs = effect.numInputs > 0 ? effect.numInputs : 0;
        const int outputs = effect.numOutputs > 0 ? effect.numOutputs : 0;
        // One entry at least: a host passes an array even for no channels.
        inputs_.assign((size_t)(inputs > 0 ? inputs : 1), nullptr);
        outputs_.assign((size_t)(outputs > 0 ? outputs : 1), nullptr);
        for (int c = 0; c < inputs; ++c)
            inputs_[c] = add(frames, 0.0f, layout == Layout::kSharedChannel && c > 0 ? inputs_[0] : nullptr);
        for (int c = 0; c < outputs; ++c) {
            float* same = nullptr;
            if (layout == Layout::kInPlace && c < inputs)
                same = inputs_[c];
            else if (layout == Layout::kSharedChannel && c > 0)
                same = outputs_[0];
            outputs_[c] = add(frames, outputFill, same);
        }
    }

    float** inputs() { return inputs_.data(); }
    float** outputs() { return outputs_.data(); }
    std::vector<Channel>& channels() { return channels_; }
    const std::vector<float*>& outputList() const { return outputs_; }

private:
    float* add(VstInt32 frames, float fill, float* same)
    {
        if (same)
            return same;
        channels_.emplace_back(frames, fill);
        return channels_.back().data();
    }

    std::vector<Channel> channels_;
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
};

// A speaker arrangement laid out as a host allocates one: room for max(8, count) speakers.
class Arrangement {
public:
    Arrangement(VstInt32 type, VstInt32 count)
    {
        const size_t speakers = count > 8 ? (size_t)count : 8;
        bytes_.assign(offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties), 0);
        get()->type = type;
        get()->numChannels = count;
    }
    VstSpeakerArrangement* get() { return reinterpret_cast<VstSpeakerArrangement*>(bytes_.data()); }

private:
    std::vector<unsigned char> bytes_;
};

struct Totals {
    long sequences = 0;
    long calls = 0;
    long blocks = 0;
    long long frames = 0;
    long editorsOpened = 0;
};

// One sequence of hostile calls on one fresh instance.
class HostileSequence {
public:
    HostileSequence(host::HostedPlugin& plugin, uint32_t seed, Totals& totals)
        : plugin_(plugin), random_(seed), seed_(seed), totals_(totals)
    {
        const AEffect& e = *plugin_.effect();
        fixed_ = e;
    }

    void run(int calls)
    {
        for (int call = 0; call < calls && !::testing::Test::HasFatalFailure(); ++call) {
            call_ = call;
            const int kind = random_.below(100);
            if (kind < 24)
                setParameter();
            else if (kind < 28)
                getParameter();
            else if (kind < 48)
                processBlock();
            else if (kind < 54)
                editorCall();
            else
                dispatchHostile(pickOpcode());
            checkInvariants();
            ++totals_.calls;
        }
    }

private:
    template <class... Arguments>
    void note(const char* format, Arguments... arguments)
    {
        char what[120];
        std::snprintf(what, sizeof what, format, arguments...);
        std::snprintf(currentCall, sizeof currentCall, "seed %u call %d: %s", seed_, call_, what);
    }

    int numParams() const { return fixed_.numParams; }
    int numPrograms() const { return fixed_.numPrograms; }

    VstInt32 hostileIndex(int count)
    {
        if (random_.percent(60))
            return random_.between(-2, count + 2);
        return random_.pick(kHostileIndices);
    }

    float hostileFloat() { return random_.percent(55) ? random_.unit() : random_.pick(kHostileFloats); }

    VstIntPtr hostileValue() { return random_.percent(40) ? random_.between(-3, 300) : random_.pick(kHostileValues); }

    std::string hostText()
    {
        std::string text = random_.pick(kTextSeeds);
        if (random_.percent(30)) {
            // Long texts of any bytes but the terminator: beyond every room a plug-in keeps.
            const int length = random_.percent(50) ? random_.between(20, 80) : random_.between(250, 1100);
            text.clear();
            for (int i = 0; i < length; ++i)
                text.push_back((char)random_.between(1, 255));
        }
        return text;
    }

    void setParameter()
    {
        const VstInt32 index = hostileIndex(numParams());
        const float value = hostileFloat();
        note("setParameter(%d, %g)", (int)index, (double)value);
        plugin_.setParameter(index, value);
    }

    void getParameter()
    {
        const VstInt32 index = hostileIndex(numParams());
        note("getParameter(%d)", (int)index);
        (void)plugin_.getParameter(index);
    }

    VstInt32 pickOpcode()
    {
        if (random_.percent(85))
            return random_.between(0, 80);
        const VstInt32 beyond[] = {81, 88, 90, 99, 100, 127, 128, 255, 1000, -1, -80, INT32_MIN, INT32_MAX};
        return random_.pick(beyond);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        note("dispatch(opcode %d, index %d, value %lld, opt %g)", (int)opcode, (int)index, (long long)value,
             (double)opt);
        return plugin_.dispatch(opcode, index, value, ptr, opt);
    }

    void dispatchHostile(VstInt32 opcode)
    {
        const VstInt32 index = hostileIndex(opcode == effGetProgramNameIndexed || opcode == effCopyProgram
                                                ? numPrograms()
                                                : numParams());
        const VstIntPtr value = hostileValue();
        const float opt = hostileFloat();
        switch (opcode) {
        case effClose: // sequences end with it
        case effEditOpen:
        case effEditClose:
        case effEditIdle:
        case effEditGetRect:
            editorCall();
            return;
        case effSetProgramName:
        case effString2Parameter:
        case effCanDo: {
            std::string text = hostText();
            dispatch(opcode, index, value, random_.percent(15) ? nullptr : &text[0], opt);
            return;
        }
        case effGetProgramName:
        case effGetProgramNameIndexed:
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName:
        case effGetEffectName:
        case effGetVendorString:
        case effGetProductString: {
            HostText text(textRoom(opcode));
            const bool withRoom = random_.percent(92);
            dispatch(opcode, index, value, withRoom ? text.data() : nullptr, opt);
            EXPECT_TRUE(!withRoom || text.intact()) << "text of opcode " << opcode << " index " << index
                                                    << " overran its room; " << currentCall;
            return;
        }
        case effSetProgram:
            dispatch(opcode, index, random_.percent(50) ? random_.between(-2, numPrograms() + 2) : value, nullptr, opt);
            return;
        case effSetSampleRate:
            dispatch(opcode, index, value, nullptr, random_.pick(kSampleRates));
            return;
        case effSetBlockSize:
            dispatch(opcode, index, random_.pick(kBlockSizes), nullptr, opt);
            return;
        case effMainsChanged: {
            const VstIntPtr states[] = {0, 1, 0, 1, 2, -1, value};
            dispatch(opcode, index, random_.pick(states), nullptr, opt);
            return;
        }
        case effGetChunk: {
            void* data = nullptr;
            const VstIntPtr size = dispatch(opcode, random_.below(2), value, random_.percent(90) ? &data : nullptr, opt);
            if (size > 0) {
                ASSERT_NE(data, nullptr) << currentCall;
                unsigned sum = 0;
                for (VstIntPtr i = 0; i < size; ++i)
                    sum += static_cast<const unsigned char*>(data)[i];
                (void)sum;
            }
            return;
        }
        case effSetChunk: {
            std::vector<unsigned char> chunk((size_t)random_.between(1, 512));
            for (unsigned char& byte : chunk)
                byte = (unsigned char)random_.next();
            const VstIntPtr sizes[] = {(VstIntPtr)chunk.size(), (VstIntPtr)chunk.size() - 1, 0, -1};
            dispatch(opcode, random_.below(2), random_.pick(sizes), random_.percent(90) ? chunk.data() : nullptr, opt);
            return;
        }
        case effGetInputProperties:
        case effGetOutputProperties: {
            VstPinProperties properties{};
            dispatch(opcode, index, value, random_.percent(85) ? &properties : nullptr, opt);
            return;
        }
        case effSetSpeakerArrangement:
            setSpeakerArrangement();
            return;
        case effGetSpeakerArrangement:
            getSpeakerArrangement();
            return;
        case effEditKeyDown:
        case effEditKeyUp:
            dispatch(opcode, random_.between(-1, 300), random_.between(-1, 70), nullptr, (float)random_.between(0, 15));
            return;
        case effProcessEvents:
        case effGetParameterProperties:
        case effVendorSpecific:
        default: {
            // Zeroed memory where the record the opcode may point at would be: a valid pointer, no content.
            std::vector<unsigned char> scratch(1024, 0);
            dispatch(opcode, index, value, random_.percent(50) ? scratch.data() : nullptr, opt);
            return;
        }
        }
    }

    void setSpeakerArrangement()
    {
        const VstInt32 counts[] = {-5, -1, 0, 1, 2, 3, 4, 8, 9, 19, 20, 21, 32, 100};
        const VstInt32 types[] = {kSpeakerArrUserDefined, kSpeakerArrEmpty, kSpeakerArrMono, kSpeakerArrStereo, 7, -100};
        Arrangement input(random_.pick(types), random_.pick(counts));
        Arrangement output(random_.pick(types), random_.pick(counts));
        const bool withInput = random_.percent(90), withOutput = random_.percent(90);
        dispatch(effSetSpeakerArrangement, 0, withInput ? reinterpret_cast<VstIntPtr>(input.get()) : 0,
                 withOutput ? output.get() : nullptr, 0.0f);
    }

    void getSpeakerArrangement()
    {
        VstSpeakerArrangement* input = nullptr;
        VstSpeakerArrangement* output = nullptr;
        const bool withInput = random_.percent(90), withOutput = random_.percent(90);
        if (!dispatch(effGetSpeakerArrangement, 0, withInput ? reinterpret_cast<VstIntPtr>(&input) : 0,
                      withOutput ? &output : nullptr, 0.0f))
            return;
        // Whatever is handed out is read as a host reads it: every speaker it claims.
        for (const VstSpeakerArrangement* arrangement : {input, output}) {
            if (!arrangement)
                continue;
            ASSERT_GE(arrangement->numChannels, 0) << currentCall;
            float sum = 0.0f;
            for (VstInt32 s = 0; s < arrangement->numChannels; ++s)
                sum += arrangement->speakers[s].azimuth;
            (void)sum;
        }
    }

    void editorCall()
    {
        const void* parent = stress::EditorParent::instance().window();
        const int kind = random_.below(10);
        if (kind < 2) {
            ERect* rect = nullptr;
            const bool withPointer = random_.percent(90);
            if (dispatch(effEditGetRect, 0, 0, withPointer ? &rect : nullptr, 0.0f) && withPointer) {
                ASSERT_NE(rect, nullptr) << currentCall;
                EXPECT_GE(rect->bottom - rect->top, 0);
                EXPECT_GE(rect->right - rect->left, 0);
            }
        } else if (kind < 4) {
            // A null parent is never sent: hosts always open editors inside a window of theirs.
            if (parent && dispatch(effEditOpen, 0, 0, const_cast<void*>(parent), 0.0f))
                ++totals_.editorsOpened;
        } else if (kind < 6) {
            dispatch(effEditClose, 0, 0, nullptr, 0.0f);
        } else if (kind < 9) {
            for (int i = random_.between(1, 4); i > 0; --i) {
                stress::EditorParent::instance().pump();
                dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
            }
        } else {
            dispatch(effSetEditKnobMode, 0, random_.between(-1, 3), nullptr, 0.0f);
        }
    }

    void fill(float* x, size_t frames)
    {
        const int content = random_.below(6);
        for (size_t i = 0; i < frames; ++i) {
            switch (content) {
            case 0: x[i] = 0.0f; break;
            case 1: x[i] = random_.signedUnit(); break;
            case 2: x[i] = 1e6f * random_.signedUnit(); break;
            case 3: x[i] = random_.percent(5) ? random_.pick(kSpecialSamples) : random_.signedUnit(); break;
            case 4: x[i] = kSubnormal * random_.signedUnit(); break;
            default: x[i] = random_.percent(50) ? kNaN : kInfinity; break;
            }
        }
    }

    void processBlock()
    {
        VstInt32 frames;
        const int size = random_.below(100);
        if (size < 65)
            frames = random_.pick(kFrameCounts);
        else if (size < 90)
            frames = random_.between(1, 4096);
        else
            frames = random_.pick(kLongFrameCounts);
        const Layout layouts[] = {Layout::kSeparate, Layout::kSeparate, Layout::kInPlace, Layout::kInPlace,
                                  Layout::kSharedChannel};
        const Layout layout = random_.pick(layouts);
        const float outputFill = random_.percent(50) ? 0.0f : 0.25f;
        Block block(*plugin_.effect(), frames, layout, outputFill);
        const size_t inputChannels = (size_t)(plugin_.effect()->numInputs > 0 ? plugin_.effect()->numInputs : 0);
        for (size_t c = 0; c < inputChannels; ++c)
            fill(block.inputs()[c], frames > 0 ? (size_t)frames : 0);

        const bool replacing = random_.percent(75);
        note(replacing ? "processReplacing(%d frames, layout %d)" : "process(%d frames, layout %d)", (int)frames,
             (int)layout);
        if (replacing)
            plugin_.processReplacing(block.inputs(), block.outputs(), frames);
        else
            plugin_.processAccumulating(block.inputs(), block.outputs(), frames);
        ++totals_.blocks;
        totals_.frames += frames > 0 ? frames : 0;

        for (Channel& channel : block.channels())
            ASSERT_TRUE(channel.guardsIntact()) << "a block wrote past its frames; " << currentCall;
        if (frames > 0 || layout != Layout::kSeparate)
            return;
        for (const float* out : block.outputList())
            for (Channel& channel : block.channels())
                if (channel.data() == out) {
                    EXPECT_TRUE(channel.allEqual(outputFill)) << "an empty block changed an output; " << currentCall;
                }
    }

    void checkInvariants()
    {
        const AEffect& e = *plugin_.effect();
        ASSERT_EQ(e.magic, kEffectMagic) << currentCall;
        ASSERT_EQ(e.object, fixed_.object) << currentCall;
        ASSERT_EQ(e.dispatcher, fixed_.dispatcher) << currentCall;
        ASSERT_EQ(e.process, fixed_.process) << currentCall;
        ASSERT_EQ(e.processReplacing, fixed_.processReplacing) << currentCall;
        ASSERT_EQ(e.setParameter, fixed_.setParameter) << currentCall;
        ASSERT_EQ(e.getParameter, fixed_.getParameter) << currentCall;
        ASSERT_EQ(e.numParams, fixed_.numParams) << currentCall;
        ASSERT_EQ(e.numPrograms, fixed_.numPrograms) << currentCall;
        ASSERT_EQ(e.uniqueID, fixed_.uniqueID) << currentCall;
        ASSERT_EQ(e.flags, fixed_.flags) << currentCall;
        if (e.numPrograms > 0) {
            const VstIntPtr program = plugin_.dispatch(effGetProgram);
            ASSERT_GE(program, 0) << currentCall;
            ASSERT_LT(program, e.numPrograms) << currentCall;
        }
    }

    host::HostedPlugin& plugin_;
    Random random_;
    uint32_t seed_;
    int call_ = 0;
    Totals& totals_;
    AEffect fixed_;
};

class HostileHost : public ::testing::TestWithParam<SuitePlugin> {
protected:
    void SetUp() override
    {
#if defined(STRESS_ADDRESS_SANITIZER)
        __sanitizer_set_death_callback(printCurrentCall);
#endif
        ASSERT_TRUE(library.load(GetParam().path)) << library.error();
        host::HostedPlugin fresh;
        ASSERT_TRUE(fresh.create(library)) << fresh.error();
        for (VstInt32 p = 0; p < fresh.effect()->numPrograms; ++p) {
            fresh.setProgram(p);
            programValues.emplace_back();
            for (VstInt32 i = 0; i < fresh.effect()->numParams; ++i)
                programValues.back().push_back(fresh.getParameter(i));
        }
    }

    // What a host does to start afresh without reloading: a sane rate and block
    // size, a built-in program with its values as a fresh instance has them, a
    // stop and a start. Clean input must then give finite output, whatever came before.
    void expectRecovery(host::HostedPlugin& plugin, uint32_t seed, VstInt32 program)
    {
        std::snprintf(currentCall, sizeof currentCall, "seed %u: recovery with program %d", seed, (int)program);
        plugin.suspend();
        plugin.setSampleRate(44100.0f);
        plugin.setBlockSize(512);
        if (program < (VstInt32)programValues.size()) {
            plugin.setProgram(program);
            const std::vector<float>& values = programValues[program];
            for (VstInt32 i = 0; i < (VstInt32)values.size(); ++i)
                plugin.setParameter(i, values[i]);
        }
        plugin.resume();
        Random random(seed);
        for (int b = 0; b < 8; ++b) {
            Block block(*plugin.effect(), 512, Layout::kSeparate, 0.0f);
            for (VstInt32 c = 0; c < plugin.effect()->numInputs; ++c)
                for (int i = 0; i < 512; ++i)
                    block.inputs()[c][i] = 0.5f * random.signedUnit();
            plugin.processBlock(block.inputs(), block.outputs(), 512);
            for (VstInt32 c = 0; c < plugin.effect()->numOutputs; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE(std::isfinite(block.outputs()[c][i]))
                        << "seed " << seed << ": output " << c << " frame " << b * 512 + i
                        << " is not finite after a reset to program " << program << " with clean input";
        }
    }

    host::PluginLibrary library;
    std::vector<std::vector<float>> programValues; // of each built-in program
};

TEST_P(HostileHost, SurvivesRandomSequencesAndRecovers)
{
    Totals totals;
    const int connections[] = {-1, 0, 1, 2, 3, 8};
    for (int s = 0; s < kSequences && !HasFatalFailure(); ++s) {
        const uint32_t seed = kFirstSeed + 7919u * (uint32_t)s;
        host::HostState state;
        // Vary what the host reports: pins (Polytap builds its channels from them), time information, automation.
        state.connectedInputs = connections[s % 6];
        state.connectedOutputs = connections[(s / 2) % 6];
        state.giveTimeInfo = s % 3 != 2;
        state.automationWriting = s % 4 == 1;
        state.tempo = s % 5 == 3 ? 0.0 : 60.0 + 20.0 * s;
        host::HostedPlugin plugin(state);
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
        if (s % 2 == 0)
            plugin.open();
        HostileSequence(plugin, seed, totals).run(kCallsPerSequence);
        if (HasFatalFailure())
            break;
        expectRecovery(plugin, seed, s % (plugin.effect()->numPrograms > 0 ? plugin.effect()->numPrograms : 1));
        ++totals.sequences;
        // Closed with whatever is still open, the editor included.
    }
    std::printf("%s: %ld sequences, %ld calls, %ld blocks of %lld frames in all, %ld editor openings\n",
                GetParam().name, totals.sequences, totals.calls, totals.blocks, totals.frames, totals.editorsOpened);
}

INSTANTIATE_TEST_SUITE_P(Suite, HostileHost, ::testing::ValuesIn(stress::kSuitePlugins), stress::PluginName());

} // namespace
