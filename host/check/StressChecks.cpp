// Level 5: hosts at their worst (the stress tests' generator) and three
// threads calling at once.
#include "CheckRun.h"
#include "host/hostile/Concurrency.h"

namespace check {

namespace {

constexpr int kEditorCycles = 20;
constexpr long kBlocks = 400;

// The check's host window, for the generator and the threads.
class RunEditorHost : public hostile::EditorHost {
public:
    // The window is fetched once here, so later calls to window give the same answer, null
    // included.
    explicit RunEditorHost(CheckRun& run) : run_(run), window_(run.editorWindow()) {}
    void* window() const override { return window_; }
    void pump() const override { run_.pump(); }

private:
    CheckRun& run_;
    void* window_;
};

} // namespace

// Runs the generated call sequences, each on an instance of its own, and after each one tests
// whether the plug-in recovers. The first sequence with a fault ends the check, so the closing
// note with the totals appears only when all of them passed.
void hostileCheck(CheckRun& run)
{
    std::unique_ptr<Instance> fresh = run.instance();
    if (!fresh)
        return;
    // The reference values come from an instance no sequence has touched, and recover gets them
    // after each sequence. That instance is destroyed before the sequences begin.
    const std::vector<std::vector<float>> programValues = hostile::programValues(fresh->plugin());
    fresh.reset();
    RunEditorHost editor(run);
    hostile::Totals totals;
    for (int s = 0; s < hostile::kSequences; ++s) {
        const uint32_t seed = hostile::sequenceSeed(run.seed(), s);
        std::unique_ptr<Instance> instance = run.instance(hostile::sequenceState(s));
        if (!instance)
            return;
        // Sequences 0, 2, 4 and so on get effOpen here, while the odd ones start without it.
        if (s % 2 == 0)
            instance->dispatch(effOpen);
        const std::vector<std::string> faults = hostile::runSequence(instance->plugin(), seed,
                                                                     hostile::kCallsPerSequence, totals, run.mail(),
                                                                     editor);
        // All faults of this sequence are reported before the check stops.
        for (const std::string& fault : faults)
            run.fail(fault);
        if (!faults.empty())
            return;
        const VstInt32 programs = instance->effect().numPrograms;
        const std::string recovery =
            hostile::recover(instance->plugin(), seed, s % (programs > 0 ? programs : 1), programValues, run.mail());
        if (!recovery.empty()) {
            run.fail(recovery);
            return;
        }
    }
    run.note(format("%d sequences, %ld calls, %ld blocks of %lld frames in all, %ld editor openings",
                    hostile::kSequences, totals.calls, totals.blocks, totals.frames, totals.editorsOpened));
}

void threadsCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.running(256);
    if (!instance)
        return;
    if (instance->effect().numPrograms > 0)
        instance->setProgram(0);
    RunEditorHost editor(run);
    const hostile::ConcurrencyResult result =
        hostile::runConcurrently(instance->plugin(), editor, kEditorCycles, kBlocks, run.mail());
    if (result.notFinite > 0)
        run.fail(format("%ld output samples were not finite with clean input and values inside 0 to 1",
                        result.notFinite));
    const bool hasEditor = (instance->effect().flags & effFlagsHasEditor) != 0;
    // Missed openings count only if the plug-in has an editor and there is a window to open it in.
    if (hasEditor && editor.window() && result.openings < result.cycles)
        run.warn(format("the editor opened %d times of %d while the other threads ran", result.openings,
                        result.cycles));
    const VstIntPtr program = instance->dispatch(effGetProgram);
    const VstInt32 programs = instance->effect().numPrograms;
    // Whichever program the threads left selected is accepted, as long as its number is in range.
    if (programs > 0 && (program < 0 || program >= programs))
        run.fail(format("afterwards effGetProgram answers %lld of %d programs", (long long)program, (int)programs));
    run.note(format("%ld audio blocks, %d editor cycles (%d openings)%s", result.blocks, result.cycles,
                    result.openings, hasEditor && !editor.window() ? "; no editor: give --editor and a display" : ""));
}

} // namespace check
