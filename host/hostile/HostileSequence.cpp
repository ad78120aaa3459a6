/*
 * Feeds a plug-in a random but repeatable mix of ordinary, borderline and absurd host calls and
 * collects what it answers wrongly. runSequence builds a HostileSequence, whose loop picks a call,
 * notes it in the journal, makes it, and then compares the plug-in's descriptor with a copy taken
 * at the start. Faults are kept with the last noted call, and a fatal one ends the sequence.
 * programValues reads a plug-in's programs before such treatment, so that recover can put them
 * back afterwards and test that clean input gives finite output.
 */
#include "HostileSequence.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Guarded.h"

namespace hostile {

namespace {

// Bounds the list when one defect shows again after many calls; later faults are dropped, but a
// fatal one still stops the run.
constexpr size_t kMostFaults = 20;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();
// Below FLT_MIN, the smallest normal float, so it is stored as a subnormal unless the processor
// flushes such values to zero.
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
// Kept apart from the shorter counts so that processBlock can draw these costly sizes less often.
const VstInt32 kLongFrameCounts[] = {4096, 4097, 8191, 44099, 44100, 44101, 50000};

const float kSpecialSamples[] = {kNaN,     kInfinity,   -kInfinity, FLT_MAX, -FLT_MAX, kSubnormal,
                                 -kSubnormal, FLT_MIN / 4, -0.0f,    1e30f,   -1e30f};

// Texts a host might send: empty, numbers of every form, format directives, long and binary ones.
const char* const kTextSeeds[] = {
    "",     "0",     "0.5",   "1",      "-1",     "1e38",     "1e39",  "-1e39",   "nan",    "-nan",
    "inf",  "-inf",  "0x10",  "  12  ", "12abc",  "%n%n%n%n", "%s%s%s", "%f%f",   "\t\n",   "2in2out",
    "receiveVstTimeInfo", "sendVstEvents", "bypass", "1in1out", "8in8out", "99999999999999999999999",
};

// One run of calls against one plug-in. All choices come from random_, so adding, removing or
// reordering a draw changes the calls that follow it for the same seed. The plug-in, totals,
// journal and editor host are held by reference and must outlive the object.
class HostileSequence {
public:
    HostileSequence(host::HostedPlugin& plugin, uint32_t seed, Totals& totals, Journal& journal,
                    const EditorHost& editor)
        : plugin_(plugin), random_(seed), seed_(seed), totals_(totals), journal_(journal), editor_(editor)
    {
        const AEffect& e = *plugin_.effect();
        // Copies the whole descriptor, so a field the plug-in changes later differs from this
        // snapshot.
        fixed_ = e;
    }

    void run(int calls)
    {
        for (int call = 0; call < calls && !stopped_; ++call) {
            call_ = call;
            // Out of 100: 24 set a parameter, 4 read one, 20 process a block, 6 go to the editor
            // and 46 send an opcode.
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
            // Checked after each call, so a changed descriptor is blamed on the call that came
            // just before.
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
        std::snprintf(current_, sizeof current_, "seed %u call %d: %s", seed_, call_, what);
        journal_.record(current_);
    }

    int numParams() const { return fixed_.numParams; }
    int numPrograms() const { return fixed_.numPrograms; }

    VstInt32 hostileIndex(int count)
    {
        // With 10 parameters this draws -2 to 12: mostly valid indices, with two just below the
        // range and three from its end on. The other 40 percent come from the far-off table.
        if (random_.percent(60))
            return random_.between(-2, count + 2);
        return random_.pick(kHostileIndices);
    }

    // A little over half are ordinary values from 0 up to but not including 1, so that the plug-in
    // also works with real settings between the hostile ones.
    float hostileFloat() { return random_.percent(55) ? random_.unit() : random_.pick(kHostileFloats); }

    VstIntPtr hostileValue() { return random_.percent(40) ? random_.between(-3, 300) : random_.pick(kHostileValues); }

    std::string hostText()
    {
        std::string text = random_.pick(kTextSeeds);
        if (random_.percent(30)) {
            // Long texts of any bytes but the terminator: beyond every room a plug-in keeps.
            const int length = random_.percent(50) ? random_.between(20, 80) : random_.between(250, 1100);
            // The seed text is replaced, not extended. Bytes run from 1 to 255, so no early
            // terminator shortens the text.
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
        // Opcodes 0 to 80 may still include numbers the switch in dispatchHostile does not name;
        // those go to its default case, as do the ones from the table below.
        if (random_.percent(85))
            return random_.between(0, 80);
        const VstInt32 beyond[] = {81, 88, 90, 99, 100, 127, 128, 255, 1000, -1, -80, INT32_MIN, INT32_MAX};
        return random_.pick(beyond);
    }

    // The way opcodes leave this class, apart from the query in checkInvariants: it notes the call
    // first and then passes it on. The pointer is not part of the note.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        note("dispatch(opcode %d, index %d, value %lld, opt %g)", (int)opcode, (int)index, (long long)value,
             (double)opt);
        return plugin_.dispatch(opcode, index, value, ptr, opt);
    }

    // Gives each opcode memory of the kind it expects, so that a failure comes from the plug-in
    // and not from a pointer no host would send. Index, value and opt are drawn before the switch,
    // and cases that need something more specific replace them.
    void dispatchHostile(VstInt32 opcode)
    {
        // These two opcodes take a program number as their index, so the near misses must lie
        // around the program count instead of the parameter count.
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
            // editorCall draws its own action, so the opcode picked here need not be the one sent.
            // The editor opcodes need a real window or a rectangle pointer, which it supplies.
            editorCall();
            return;
        case effSetProgramName:
        case effString2Parameter:
        case effCanDo: {
            std::string text = hostText();
            // About one call in seven passes null instead of the text.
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
            // In 8 percent of the calls the pointer is null, and then there is no buffer to check.
            const bool withRoom = random_.percent(92);
            dispatch(opcode, index, value, withRoom ? text.data() : nullptr, opt);
            // Not fatal: the overrun was found in the buffer's own canaries or by a missing
            // terminator, and the sequence can go on.
            if (withRoom && !text.intact())
                fault(false, "text of opcode %d index %d overran its room of %d bytes", (int)opcode, (int)index,
                      (int)text.room());
            return;
        }
        case effSetProgram:
            // Half of the calls stay near the program count: with 16 programs, -2 to 18. The rest
            // use the hostile value drawn above.
            dispatch(opcode, index, random_.percent(50) ? random_.between(-2, numPrograms() + 2) : value, nullptr, opt);
            return;
        case effSetSampleRate:
            // The sample rate travels in opt, while the block size below travels in value.
            dispatch(opcode, index, value, nullptr, random_.pick(kSampleRates));
            return;
        case effSetBlockSize:
            dispatch(opcode, index, random_.pick(kBlockSizes), nullptr, opt);
            return;
        case effMainsChanged: {
            // 0 and 1 are listed twice, so at least four picks in seven are proper off or on
            // states and the others are odd ones.
            const VstIntPtr states[] = {0, 1, 0, 1, 2, -1, value};
            dispatch(opcode, index, random_.pick(states), nullptr, opt);
            return;
        }
        case effGetChunk: {
            void* data = nullptr;
            // With the pointer withheld data stays null, so any size above 0 is then a fault as
            // well.
            const VstIntPtr size = dispatch(opcode, random_.below(2), value, random_.percent(90) ? &data : nullptr, opt);
            if (size > 0) {
                if (!data)
                    return fault(true, "a chunk of %lld bytes was announced at a null address", (long long)size);
                unsigned sum = 0;
                // Reads the chunk to its last announced byte, as a host saving it would, so a size
                // larger than the memory behind it can show as a bad access.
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
            // No size exceeds the buffer: a chunk of 100 bytes is announced as 100, 99, 0 or -1. A
            // plug-in that keeps to the announced size therefore never reads past the end.
            const VstIntPtr sizes[] = {(VstIntPtr)chunk.size(), (VstIntPtr)chunk.size() - 1, 0, -1};
            dispatch(opcode, random_.below(2), random_.pick(sizes), random_.percent(90) ? chunk.data() : nullptr, opt);
            return;
        }
        case effGetInputProperties:
        case effGetOutputProperties: {
            // Zeroed on each call, so nothing from an earlier answer remains in it.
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

    // The input arrangement travels as an address inside the integer value and the output one as
    // the pointer, each missing in a tenth of the calls. The counts may be negative or large, but
    // Arrangement allocates room for all the speakers it claims.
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
        // An answer of 0 means nothing was handed out, so the pointers are not looked at.
        if (!dispatch(effGetSpeakerArrangement, 0, withInput ? reinterpret_cast<VstIntPtr>(&input) : 0,
                      withOutput ? &output : nullptr, 0.0f))
            return;
        // Whatever is handed out is read as a host reads it: every speaker it claims.
        for (const VstSpeakerArrangement* arrangement : {input, output}) {
            // Null when the pointer was withheld from the plug-in or when the plug-in left it
            // unset; neither counts as a fault.
            if (!arrangement)
                continue;
            if (arrangement->numChannels < 0)
                return fault(true, "a speaker arrangement of %d channels was handed out",
                             (int)arrangement->numChannels);
            float sum = 0.0f;
            for (VstInt32 s = 0; s < arrangement->numChannels; ++s)
                sum += arrangement->speakers[s].azimuth;
            (void)sum;
        }
    }

    // Sends editor calls in no sensible order: an open may follow an open, and a close or idle may
    // come with no editor there. Of 10 draws, 2 ask for the rectangle, 2 open, 2 close, 3 idle and
    // 1 sets the knob mode.
    void editorCall()
    {
        const void* parent = editor_.window();
        const int kind = random_.below(10);
        if (kind < 2) {
            ERect* rect = nullptr;
            const bool withPointer = random_.percent(90);
            // The rectangle is judged only if the plug-in answered with something other than 0 and
            // had been given a place for the pointer.
            if (dispatch(effEditGetRect, 0, 0, withPointer ? &rect : nullptr, 0.0f) && withPointer) {
                if (!rect)
                    return fault(true, "effEditGetRect answered 1 and left the rectangle pointer null");
                if (rect->bottom - rect->top < 0 || rect->right - rect->left < 0)
                    fault(false, "effEditGetRect answered a rectangle of negative size");
            }
        } else if (kind < 4) {
            // A null parent is never sent: hosts always open editors inside a window of theirs.
            if (parent && dispatch(effEditOpen, 0, 0, const_cast<void*>(parent), 0.0f))
                ++totals_.editorsOpened;
        } else if (kind < 6) {
            dispatch(effEditClose, 0, 0, nullptr, 0.0f);
        } else if (kind < 9) {
            for (int i = random_.between(1, 4); i > 0; --i) {
                // Window messages are handled before each idle call, as a host's own loop would do
                // between them.
                editor_.pump();
                dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
            }
        } else {
            dispatch(effSetEditKnobMode, 0, random_.between(-1, 3), nullptr, 0.0f);
        }
    }

    void fill(float* x, size_t frames)
    {
        // Drawn once per channel, so a channel has one character throughout: silence, noise, very
        // loud noise, noise with about 5 percent special values, subnormals, or nothing but NaN
        // and infinity.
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

    // Processes one block of random size, layout and content, then checks the memory around it.
    // Finite output is not asked for here, since the input itself may be NaN or infinite; recover
    // makes that test with clean input.
    void processBlock()
    {
        VstInt32 frames;
        // Of 100 blocks, 65 take a size from the edge-case table, 25 any size from 1 to 4096 and
        // 10 a long one. Announced block sizes are not consulted, so a block may be longer than
        // the plug-in was told.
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
        // With 0.25 in the outputs, a plug-in that clears them during a call of no frames is
        // noticed; with 0.0 such a write would leave no trace.
        const float outputFill = random_.percent(50) ? 0.0f : 0.25f;
        Block block(*plugin_.effect(), frames, layout, outputFill);
        // Read from the live descriptor, as Block does, so the fill loop covers exactly the inputs
        // that were allocated.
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
        // Zero and negative frame counts add nothing to the total, though the call still counts as
        // a block.
        totals_.frames += frames > 0 ? frames : 0;

        // Fatal, because the plug-in has written outside its samples and later results could no
        // longer be relied on.
        if (!block.guardsIntact())
            return fault(true, "a block wrote past its frames");
        // A call of no frames must leave the outputs alone. Only separate buffers are compared,
        // because in place an output is an input buffer, which was filled with 0.0 and not with
        // outputFill.
        if (frames > 0 || layout != Layout::kSeparate)
            return;
        // The output list holds bare pointers, so the Channel behind each is found by its address.
        // The null entry for a plug-in without outputs matches none.
        for (const float* out : block.outputList())
            for (Channel& channel : block.channels())
                if (channel.data() == out && !channel.allEqual(outputFill))
                    fault(false, "a block of %d frames changed an output", (int)frames);
    }

    // Tests what a host may take for granted between calls: the listed descriptor fields keep
    // their first values, and the current program is one that exists.
    void checkInvariants()
    {
        const AEffect& e = *plugin_.effect();
        // The numbers of inputs and outputs are not in this table; processBlock reads them anew
        // for each block. A lambda without captures converts to the plain function pointer stored
        // here.
        static const struct {
            const char* name;
            bool (*same)(const AEffect&, const AEffect&);
        } kFixed[] = {
            {"magic", [](const AEffect& a, const AEffect& b) { return a.magic == b.magic; }},
            {"object", [](const AEffect& a, const AEffect& b) { return a.object == b.object; }},
            {"dispatcher", [](const AEffect& a, const AEffect& b) { return a.dispatcher == b.dispatcher; }},
            {"process", [](const AEffect& a, const AEffect& b) { return a.process == b.process; }},
            {"processReplacing",
             [](const AEffect& a, const AEffect& b) { return a.processReplacing == b.processReplacing; }},
            {"setParameter", [](const AEffect& a, const AEffect& b) { return a.setParameter == b.setParameter; }},
            {"getParameter", [](const AEffect& a, const AEffect& b) { return a.getParameter == b.getParameter; }},
            {"numParams", [](const AEffect& a, const AEffect& b) { return a.numParams == b.numParams; }},
            {"numPrograms", [](const AEffect& a, const AEffect& b) { return a.numPrograms == b.numPrograms; }},
            {"uniqueID", [](const AEffect& a, const AEffect& b) { return a.uniqueID == b.uniqueID; }},
            {"flags", [](const AEffect& a, const AEffect& b) { return a.flags == b.flags; }},
        };
        // Stops at the first field that differs, so several changes at once are reported as one
        // fault.
        for (const auto& field : kFixed)
            if (!field.same(e, fixed_))
                return fault(true, "the descriptor's %s changed", field.name);
        if (e.numPrograms > 0) {
            // This query is not noted, so a fault found here names the call before it, which is
            // the likely cause.
            const VstIntPtr program = plugin_.dispatch(effGetProgram);
            if (program < 0 || program >= e.numPrograms)
                return fault(true, "effGetProgram answers %lld of %d programs", (long long)program, (int)e.numPrograms);
        }
    }

    template <class... Arguments>
    void fault(bool fatal, const char* format, Arguments... arguments)
    {
        char what[160];
        std::snprintf(what, sizeof what, format, arguments...);
        if (faults_.size() < kMostFaults)
            faults_.push_back(std::string(what) + " (after " + current_ + ")");
        stopped_ = stopped_ || fatal;
    }

    host::HostedPlugin& plugin_;
    Random random_;
    uint32_t seed_;
    int call_ = 0;
    Totals& totals_;
    Journal& journal_;
    const EditorHost& editor_;
    // The descriptor as it was at construction. Index ranges are drawn from it too, so they stay
    // the same for the whole sequence.
    AEffect fixed_;
    char current_[192] = "no call yet";
    std::vector<std::string> faults_;
    bool stopped_ = false;

public:
    // Moves the list out, so it is to be called once, after run().
    std::vector<std::string> takeFaults() { return std::move(faults_); }
};

} // namespace

// A first seed of 1 gives 1, 7920 and 15839 for s = 0, 1 and 2. The sum wraps at 32 bits, and as
// the factor is odd, different s still give different seeds.
uint32_t sequenceSeed(uint32_t firstSeed, int s)
{
    return firstSeed + 7919u * (uint32_t)s;
}

// Derives the host's answers from s alone, so a sequence can be repeated from its number. The
// differing divisors mix the settings: s = 7 gives 0 connected inputs, 2 connected outputs, time
// information, no automation writing and a tempo of 200. For s = 3 the tempo is 0. s must not be
// negative, as it forms the array index.
host::HostState sequenceState(int s)
{
    static const int kConnections[] = {-1, 0, 1, 2, 3, 8};
    host::HostState state;
    // Pins (plug-ins may build their channels from them), time information, automation.
    state.connectedInputs = kConnections[s % 6];
    state.connectedOutputs = kConnections[(s / 2) % 6];
    state.giveTimeInfo = s % 3 != 2;
    state.automationWriting = s % 4 == 1;
    state.tempo = s % 5 == 3 ? 0.0 : 60.0 + 20.0 * s;
    return state;
}

std::vector<std::string> runSequence(host::HostedPlugin& plugin, uint32_t seed, int calls, Totals& totals,
                                     Journal& journal, const EditorHost& editor)
{
    // The plug-in is used in whatever state the caller left it, and the totals are added to, not
    // reset. An empty result means that no fault was found.
    HostileSequence sequence(plugin, seed, totals, journal, editor);
    sequence.run(calls);
    return sequence.takeFaults();
}

// Returns one row of parameter values per program, in index order. The values are read from the
// plug-in itself, so it must not have had its parameters changed yet. Its last program is left
// selected.
std::vector<std::vector<float>> programValues(host::HostedPlugin& fresh)
{
    std::vector<std::vector<float>> values;
    for (VstInt32 p = 0; p < fresh.effect()->numPrograms; ++p) {
        fresh.setProgram(p);
        values.emplace_back();
        for (VstInt32 i = 0; i < fresh.effect()->numParams; ++i)
            values.back().push_back(fresh.getParameter(i));
    }
    return values;
}

// Brings a plug-in back to a known state after a sequence and expects eight clean blocks to come
// out finite. Returns an empty text on success, or a description of the first bad sample. The
// program must be zero or more.
std::string recover(host::HostedPlugin& plugin, uint32_t seed, VstInt32 program,
                    const std::vector<std::vector<float>>& programValues, Journal& journal)
{
    char call[96];
    std::snprintf(call, sizeof call, "seed %u: recovery with program %d", seed, (int)program);
    journal.record(call);
    // Rate and block size are set while processing is off, as the interface expects, and replace
    // any absurd ones the sequence left behind.
    plugin.suspend();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    if (program < (VstInt32)programValues.size()) {
        plugin.setProgram(program);
        const std::vector<float>& values = programValues[(size_t)program];
        // Selecting the program may not be enough: the sequence may have changed the values stored
        // in it, so they are written back one by one.
        for (VstInt32 i = 0; i < (VstInt32)values.size(); ++i)
            plugin.setParameter(i, values[(size_t)i]);
    }
    plugin.resume();
    Random random(seed);
    for (int b = 0; b < 8; ++b) {
        // New buffers for each block, so the outputs start at 0.0 and cannot carry a bad sample
        // over from the block before.
        Block block(*plugin.effect(), 512, Layout::kSeparate, 0.0f);
        for (VstInt32 c = 0; c < plugin.effect()->numInputs; ++c)
            for (int i = 0; i < 512; ++i)
                block.inputs()[c][i] = 0.5f * random.signedUnit();
        // The blocks run one after another without a reset, so a bad value left in the plug-in's
        // own memory has 4096 frames in which to appear. Frame numbers count through them: index
        // 10 of the third block is reported as 1034.
        plugin.processBlock(block.inputs(), block.outputs(), 512);
        for (VstInt32 c = 0; c < plugin.effect()->numOutputs; ++c)
            for (int i = 0; i < 512; ++i)
                if (!std::isfinite(block.outputs()[c][i]))
                    return "seed " + std::to_string(seed) + ": output " + std::to_string(c) + " frame " +
                           std::to_string(b * 512 + i) + " is not finite after a reset to program " +
                           std::to_string(program) + " with clean input";
    }
    return "";
}

} // namespace hostile
