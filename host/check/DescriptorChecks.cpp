// Level 1: what a host reads first (the descriptor, its flags, its texts) and,
// with --editor, the editor's window.
#include <chrono>
#include <cmath>
#include <thread>

#include "CheckRun.h"

namespace check {

namespace {

// Repeating the open and close shows editors that leave a window behind only after a later cycle.
constexpr int kEditorCycles = 5;
// Eight rounds of 20 ms give the editor about 160 ms after each open and close; the wait after the
// final close uses 100 ms rounds, 800 ms in all.
constexpr int kIdleCalls = 8;

const char* opcodeName(VstInt32 opcode)
{
    switch (opcode) {
    case effGetProgramName: return "effGetProgramName";
    case effGetProgramNameIndexed: return "effGetProgramNameIndexed";
    case effGetParamLabel: return "effGetParamLabel";
    case effGetParamDisplay: return "effGetParamDisplay";
    case effGetParamName: return "effGetParamName";
    case effGetEffectName: return "effGetEffectName";
    case effGetVendorString: return "effGetVendorString";
    case effGetProductString: return "effGetProductString";
    default: return "a text opcode";
    }
}

} // namespace

// Asks for each text of one opcode and tells what overran its room (a failure)
// or is longer than hosts assume (a warning), once per opcode with an example.
class TextSurvey {
public:
    // Keeps references, so the run and the instance must outlive the survey.
    TextSurvey(CheckRun& run, Instance& instance, VstInt32 opcode) : run_(run), instance_(instance), opcode_(opcode) {}
    // The messages come out when the survey goes out of scope, so its scope must end after the
    // last ask and before the instance is gone.
    ~TextSurvey() { report(); }

    // The text at `index` (`value` for effGetProgramNameIndexed's category), or "" when unanswered.
    std::string ask(VstInt32 index, VstIntPtr value = 0)
    {
        hostile::HostText text(hostile::textRoom(opcode_));
        instance_.dispatch(opcode_, index, value, text.data());
        if (!text.intact()) {
            // Each overrun is counted but only the first index is kept. The text is not returned,
            // since it may have no terminator within its room.
            if (overruns_++ == 0)
                overrunIndex_ = index;
            return "";
        }
        // An unanswered question and an empty answer both come back as "", so callers cannot tell
        // them apart.
        if (text.untouched())
            return "";
        const std::string answer(text.data(), text.length());
        // The order of the operands matters: long_ goes up only when the text is too long, and the
        // first such text becomes the example.
        if (answer.size() > hostile::nominalTextLength(opcode_) && long_++ == 0)
            longExample_ = answer;
        return answer;
    }

private:
    // One survey can give both messages, as overruns and overlong answers are counted apart.
    void report()
    {
        const std::string what = opcodeName(opcode_);
        if (overruns_ > 0)
            run_.fail(format("%s wrote past the %zu bytes a host hands over or left no terminator in them "
                             "(%d time(s), first at index %d); hosts' memory is overwritten",
                             what.c_str(), hostile::textRoom(opcode_), overruns_, (int)overrunIndex_));
        if (long_ > 0)
            run_.warn(format("%s: %d text(s) longer than the %zu characters hosts assume (e.g. \"%s\"); many hosts "
                             "cut them",
                             what.c_str(), long_, hostile::nominalTextLength(opcode_), shown(longExample_).c_str()));
    }

    CheckRun& run_;
    Instance& instance_;
    VstInt32 opcode_;
    int overruns_ = 0;
    VstInt32 overrunIndex_ = 0;
    int long_ = 0;
    std::string longExample_;
};

// Works from the bare descriptor towards live calls: counts and function pointers first, then
// flags, category and editor size, and only then effOpen, a processing call and a chunk. Fatal
// findings return at once because the later steps size buffers and loops by these counts. The
// other findings let the check go on, so one run reports as many as it can.
void identityCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.instance();
    if (!instance)
        return;
    const AEffect& e = instance->effect();
    run.note(format("unique ID 0x%08X, %d in, %d out, %d parameters, %d programs, flags 0x%X, initial delay %d",
                    (unsigned)e.uniqueID, (int)e.numInputs, (int)e.numOutputs, (int)e.numParams, (int)e.numPrograms,
                    (unsigned)e.flags, (int)e.initialDelay));
    // Zero pins pass here; the range is 0 to kMostPins at both ends.
    if (e.numInputs < 0 || e.numInputs > host::kMostPins || e.numOutputs < 0 || e.numOutputs > host::kMostPins) {
        run.mail().add(Severity::kFatal, format("the descriptor reports %d inputs and %d outputs", (int)e.numInputs,
                                                (int)e.numOutputs));
        return;
    }
    if (e.numParams < 0 || e.numPrograms < 0) {
        run.mail().add(Severity::kFatal, format("the descriptor reports %d parameters and %d programs",
                                                (int)e.numParams, (int)e.numPrograms));
        return;
    }
    if (!e.setParameter || !e.getParameter) {
        run.mail().add(Severity::kFatal, "the descriptor lacks setParameter or getParameter; hosts call them unchecked");
        return;
    }
    if (e.uniqueID == 0)
        run.fail("the unique ID is 0: hosts tell plug-ins apart and find a saved session's plug-ins by it");
    if (e.initialDelay < 0)
        run.fail(format("the initial delay is negative (%d)", (int)e.initialDelay));
    if (e.numOutputs == 0)
        run.warn("no outputs: hosts have nothing to play");

    const bool canReplace = (e.flags & effFlagsCanReplacing) != 0;
    // A flag promises that its function pointer can be called, so each is tested against the other
    // before processing is tried.
    if (canReplace && !e.processReplacing)
        run.fail("the can-replace flag is set but processReplacing is null");
    if (!canReplace)
        run.warn("the can-replace flag is not set: hosts that use only processReplacing refuse or misuse the plug-in");
    // A null process is a warning while the can-replace flag offers hosts another call, and a
    // failure when it does not.
    if (!e.process)
        (canReplace ? run.warn("the accumulating process call is null; a host that calls it crashes")
                    : run.fail("neither processing call is usable: process is null and the can-replace flag is not set"));
    if ((e.flags & effFlagsCanDoubleReplacing) && !e.processDoubleReplacing)
        run.fail("the double-replacing flag is set but processDoubleReplacing is null");

    const VstIntPtr category = instance->dispatch(effGetPlugCategory);
    // 0 and kPlugCategGenerator are both accepted; only values outside that range warn.
    if (category < 0 || category > kPlugCategGenerator)
        run.warn(format("effGetPlugCategory answers %lld, no category hosts know", (long long)category));
    run.note(format("category %lld, VST version %lld", (long long)category,
                    (long long)instance->dispatch(effGetVstVersion)));

    // The editor's size, before it is open, as hosts that size their window first ask.
    ERect* rect = nullptr;
    const VstIntPtr hasRect = instance->dispatch(effEditGetRect, 0, 0, &rect);
    // rect starts as null, so a plug-in that answers nonzero without setting it counts as giving
    // no size, as does one whose width or height is not positive.
    const bool sized = hasRect && rect && rect->right - rect->left > 0 && rect->bottom - rect->top > 0;
    if (e.flags & effFlagsHasEditor) {
        if (!sized)
            run.warn("the has-editor flag is set but effEditGetRect gives no size before the editor is open; hosts "
                     "that size their window first show a wrong one");
        else
            run.note(format("editor %dx%d", rect->right - rect->left, rect->bottom - rect->top));
    } else if (sized) {
        // Only a warning: the size is usable, but a host that goes by the flag never asks for it.
        run.warn("effEditGetRect answers a size but the has-editor flag is not set");
    }

    instance->dispatch(effOpen);
    instance->restart(44100.0f, 512);
    // A working replacing call overwrites every output sample, whatever the host left there.
    if (canReplace && e.processReplacing && e.numOutputs > 0) {
        // A value far outside the usual range of samples, so that finding it in an output
        // afterwards means the plug-in did not write there.
        constexpr float kLeftOver = 12345.0f;
        hostile::Block block(e, 512, hostile::Layout::kSeparate, kLeftOver);
        const Audio input = noise(e.numInputs, 512, run.seed(), 0.25f);
        for (int c = 0; c < e.numInputs; ++c)
            std::copy(input[(size_t)c].begin(), input[(size_t)c].end(), block.inputs()[c]);
        // A false return means a write outside the block, which is reported apart from samples
        // left unwritten inside it.
        if (!instance->process(block, 512, Instance::Call::kReplacing))
            run.fail("processReplacing wrote past the 512 frames it was given");
        std::string unwritten;
        for (int c = 0; c < e.numOutputs; ++c)
            for (int i = 0; i < 512; ++i)
                if (block.outputs()[c][i] == kLeftOver) {
                    // The break lists an output once however many samples were left; outputs 0 and
                    // 1 give "0, 1".
                    unwritten += (unwritten.empty() ? "" : ", ") + std::to_string(c);
                    break;
                }
        if (!unwritten.empty())
            run.fail("processReplacing left samples of output(s) " + unwritten +
                     " as the host left them; hosts pass buffers holding old audio");
    }

    if (e.flags & effFlagsProgramChunks) {
        void* data = nullptr;
        // Index 1 asks for the current program's chunk, where 0 would ask for the whole bank. The
        // memory stays the plug-in's, so it is only looked at and not freed.
        const VstIntPtr size = instance->dispatch(effGetChunk, 1, 0, &data);
        if (size <= 0 || !data)
            run.fail(format("the program-chunks flag is set but effGetChunk gives %lld bytes at %s", (long long)size,
                            data ? "an address" : "no address"));
    }
}

// Gives each opcode a TextSurvey in a scope of its own, so its findings are reported before the
// next opcode is asked. The plug-in is opened but not restarted, as texts need no processing.
void textsCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.instance();
    if (!instance)
        return;
    instance->dispatch(effOpen);
    const AEffect& e = instance->effect();
    for (VstInt32 opcode : {effGetEffectName, effGetVendorString, effGetProductString}) {
        TextSurvey survey(run, *instance, opcode);
        survey.ask(0);
    }
    {
        TextSurvey current(run, *instance, effGetProgramName);
        current.ask(0);
    }
    {
        TextSurvey indexed(run, *instance, effGetProgramNameIndexed);
        // With numPrograms at 0 nothing is asked and the survey reports nothing.
        for (VstInt32 p = 0; p < e.numPrograms; ++p)
            indexed.ask(p, -1);
    }
    for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        TextSurvey survey(run, *instance, opcode);
        int unnamed = 0;
        // ask must stay the first operand: behind the opcode test, labels and displays would not
        // be asked for at all. A name that overran also counts as unnamed, because ask returns ""
        // for it.
        for (VstInt32 i = 0; i < e.numParams; ++i)
            if (survey.ask(i).empty() && opcode == effGetParamName)
                ++unnamed;
        if (unnamed > 0)
            run.warn(format("%d parameter(s) have no name; hosts show an empty line", unnamed));
    }
}

// Takes the number of windows inside the host's before the first open as a baseline, and compares
// with it after each close. The cycles test an orderly open and close; the last part closes the
// whole plug-in while its editor is open. Lacking an editor or a window to put it in skips the
// check and does not fail it.
void editorCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.instance();
    if (!instance)
        return;
    if (!(instance->effect().flags & effFlagsHasEditor)) {
        run.skip("the plug-in has no editor");
        return;
    }
    void* parent = run.editorWindow();
    if (!parent) {
        run.skip("no window for the editor (is there a display?)");
        return;
    }
    instance->dispatch(effOpen);
    instance->restart(44100.0f, 512);
    // Without an answer both sides stay 0, which the cycles treat as having no size.
    auto size = [&](int& width, int& height) {
        ERect* rect = nullptr;
        width = height = 0;
        if (instance->dispatch(effEditGetRect, 0, 0, &rect) && rect) {
            width = rect->right - rect->left;
            height = rect->bottom - rect->top;
        }
    };
    // Window messages are pumped before each effEditIdle and once more at the end, so that what
    // the last idle call set off is handled before windows are counted.
    auto idle = [&]() {
        for (int i = 0; i < kIdleCalls; ++i) {
            run.pump();
            instance->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.pump();
    };
    int width0 = 0, height0 = 0;
    size(width0, height0);
    const int before = run.windowsInside();
    for (int cycle = 0; cycle < kEditorCycles; ++cycle) {
        run.call("editor cycle %d: effEditOpen", cycle);
        // The dispatch comes first in the condition because it opens the editor in every cycle;
        // only the warning is limited to cycle 0.
        if (!instance->dispatch(effEditOpen, 0, 0, parent) && cycle == 0)
            run.warn("effEditOpen answers 0 with its editor open; some hosts take that as a failure");
        idle();
        int width = 0, height = 0;
        size(width, height);
        if (width <= 0 || height <= 0) {
            run.fail(format("open, effEditGetRect gives no size (%dx%d): hosts cannot size their window", width,
                            height));
            break;
        }
        // width0 > 0 leaves out plug-ins that gave no size before opening, since there is nothing
        // to compare with.
        if (cycle == 0 && (width != width0 || height != height0) && width0 > 0)
            run.warn(format("the editor's size is %dx%d before it opens and %dx%d after", width0, height0, width,
                            height));
        if (cycle == 0) {
            run.note(format("editor %dx%d", width, height));
            if (run.windowsInside() == before)
                run.note("the open editor made no window inside the host's");
        }
        instance->dispatch(effEditClose);
        idle();
        const int left = run.windowsInside();
        // Returns because the count no longer starts from the baseline, so the closing test below
        // would report the same windows again.
        if (left > before) {
            run.fail(format("effEditClose left %d window(s) behind in the host's window (cycle %d)", left - before,
                            cycle));
            return;
        }
    }
    // Hosts close plug-ins whose editor is still open (suspended first, as hosts do).
    run.call("effEditOpen, then effClose with the editor open");
    instance->dispatch(effEditOpen, 0, 0, parent);
    idle();
    instance->dispatch(effMainsChanged, 0, 0);
    instance->close();
    // idle() is not used here: it would send effEditIdle to a plug-in that has just been closed.
    // Only the messages are pumped, giving windows time to go.
    for (int i = 0; i < kIdleCalls; ++i) {
        run.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int left = run.windowsInside();
    if (left > before)
        run.fail(format("closing the plug-in with its editor open left %d window(s) behind in the host's window",
                        left - before));
}

} // namespace check
