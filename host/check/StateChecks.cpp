// Level 4: what a host stores and restores: parameters, programs, preset
// files and chunks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "CheckRun.h"
#include "host/fxhost/PresetFile.h"

namespace check {

namespace {

// Applied to the targets 0 and 1 in parametersCheck, where a miss is a warning.
constexpr double kReadBack = 1e-3;   // a value set reads back this close unless the parameter is stepped
constexpr double kRestored = 1e-6;   // a value restored from a file or a chunk
constexpr VstInt32 kShortBlock = 64;
constexpr int kMostExamples = 3;

// Counts what several parameters share and names a few of them.
class Tally {
public:
    // The first three examples are kept and later ones are only counted, so a plug-in with
    // hundreds of bad parameters still gives a short message. The count is raised either way.
    void add(const std::string& example)
    {
        if (count_++ < kMostExamples)
            examples_ += (examples_.empty() ? "" : "; ") + example;
    }
    int count() const { return count_; }
    std::string text() const { return examples_ + (count_ > kMostExamples ? "; ..." : ""); }

private:
    int count_ = 0;
    std::string examples_;
};

// Gives the index and, where there is one, the quoted name: 3 "Gain", or just 3. A name that
// overran its room or was never written is left out, so a faulty name text cannot spoil the
// message that uses it.
std::string parameterName(Instance& instance, VstInt32 index)
{
    hostile::HostText text(hostile::textRoom(effGetParamName));
    instance.dispatch(effGetParamName, index, 0, text.data());
    const std::string name = text.intact() && !text.untouched() ? std::string(text.data(), text.length()) : "";
    return format("%d", (int)index) + (name.empty() ? "" : " \"" + shown(name) + "\"");
}

// A short block of noise; false when its output is not finite.
bool finiteBlock(Instance& instance, hostile::Random& random)
{
    hostile::Block block(instance.effect(), kShortBlock, hostile::Layout::kSeparate, 0.0f);
    for (int c = 0; c < instance.inputs(); ++c)
        for (VstInt32 i = 0; i < kShortBlock; ++i)
            block.inputs()[c][i] = 0.5f * random.signedUnit();
    // A false from process ends the block here, before its output is looked at, and callers get
    // the same false as for a NaN or an infinity.
    if (!instance.process(block, kShortBlock, instance.hostCall()))
        return false;
    for (int c = 0; c < instance.outputs(); ++c)
        for (VstInt32 i = 0; i < kShortBlock; ++i)
            if (!std::isfinite(block.outputs()[c][i]))
                return false;
    return true;
}

// The values two instances report differ: names of the first few.
std::string differing(const std::vector<float>& a, const std::vector<float>& b, Instance& names)
{
    Tally tally;
    // The comparison is negated so that a NaN on either side counts as a difference, since a NaN
    // fails every ordering test. The shorter list sets how far the comparison goes, and the
    // position in the lists doubles as the parameter index.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!(std::fabs((double)a[i] - (double)b[i]) <= kRestored))
            tally.add(format("parameter %s: %g, then %g", parameterName(names, (VstInt32)i).c_str(), (double)a[i],
                             (double)b[i]));
    return tally.count() ? format("%d value(s) differ (", tally.count()) + tally.text() + ")" : "";
}

// Values are read in index order, which differing relies on to name the parameter behind a
// position.
std::vector<float> values(Instance& instance)
{
    std::vector<float> out;
    for (VstInt32 i = 0; i < instance.effect().numParams; ++i)
        out.push_back(instance.getParameter(i));
    return out;
}

void setRandomValues(Instance& instance, hostile::Random& random)
{
    for (VstInt32 i = 0; i < instance.effect().numParams; ++i)
        instance.setParameter(i, random.unit());
}

} // namespace

// Takes one parameter at a time through 0, 1 and a random value, checking what it reads back, its
// display text and a block of audio at each, then puts the original value back. Results are
// gathered in tallies and reported once at the end, so a fault shared by many parameters makes one
// finding.
void parametersCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.running(kShortBlock);
    if (!instance)
        return;
    const VstInt32 count = instance->effect().numParams;
    if (count == 0) {
        run.skip("the plug-in has no parameters");
        return;
    }
    // Parameter values and noise both draw from this one generator, so the same seed repeats the
    // same run, and an added draw shifts those after it.
    hostile::Random random(run.seed());
    Tally outside, ends, notRestored, notFinite, noDisplay, overrun;
    for (VstInt32 i = 0; i < count; ++i) {
        const float original = instance->getParameter(i);
        const float chosen = random.unit();
        const float targets[] = {0.0f, 1.0f, chosen};
        bool displayed = false;
        for (float target : targets) {
            instance->setParameter(i, target);
            const float got = instance->getParameter(i);
            // Range comes first and applies to all three targets. Only 0 and 1 are then held to
            // what was set: a stepped parameter given 0.3 may rightly read 0, but its two ends
            // should be reachable. A value that fails the range test is not tallied again under
            // the ends.
            if (!std::isfinite(got) || got < 0.0f || got > 1.0f)
                outside.add(format("parameter %s set to %g reads %g", parameterName(*instance, i).c_str(),
                                   (double)target, (double)got));
            else if (target != chosen && std::fabs((double)got - (double)target) > kReadBack)
                ends.add(format("parameter %s set to %g reads %g", parameterName(*instance, i).c_str(),
                                (double)target, (double)got));
            // The text room is made anew for each target, so text from an earlier value cannot
            // pass for an answer to this one. One non-empty display among the three targets is
            // enough to count the parameter as displayed.
            hostile::HostText display(hostile::textRoom(effGetParamDisplay));
            instance->dispatch(effGetParamDisplay, i, 0, display.data());
            if (!display.intact())
                overrun.add(format("parameter %s at %g", parameterName(*instance, i).c_str(), (double)target));
            else if (!display.untouched() && display.length() > 0)
                displayed = true;
            // The audio runs before the next target is set, so an output fault is tied to the
            // value named in the message.
            if (!finiteBlock(*instance, random))
                notFinite.add(format("parameter %s at %g", parameterName(*instance, i).c_str(), (double)target));
        }
        if (!displayed)
            noDisplay.add(parameterName(*instance, i));
        // Going back to the original keeps the next parameter's test from running with this one
        // left at a random value. It also tests that a value the plug-in itself reported is
        // accepted again, within the tighter kRestored.
        instance->setParameter(i, original);
        const float back = instance->getParameter(i);
        // Negated so that a NaN read back is reported too.
        if (!(std::fabs((double)back - (double)original) <= kRestored))
            notRestored.add(format("parameter %s: %g, set back, reads %g", parameterName(*instance, i).c_str(),
                                   (double)original, (double)back));
    }
    // Values out of range or not restored, overruns and output that is not finite are failures.
    // Missed ends and missing display texts are warnings.
    if (outside.count())
        run.fail(format("%d value(s) read back outside 0 to 1 or not finite: ", outside.count()) + outside.text());
    if (notRestored.count())
        run.fail(format("%d parameter(s) do not read back their value once set back to it: ", notRestored.count()) +
                 notRestored.text());
    if (overrun.count())
        run.fail(format("%d display text(s) overran the %zu bytes a host hands over: ", overrun.count(),
                        hostile::textRoom(effGetParamDisplay)) +
                 overrun.text());
    if (notFinite.count())
        run.fail(format("output not finite with %d parameter value(s): ", notFinite.count()) + notFinite.text());
    if (ends.count())
        run.warn(format("%d parameter(s) set to 0 or 1 read back another value: ", ends.count()) + ends.text());
    if (noDisplay.count())
        run.warn(format("%d parameter(s) show no display text: ", noDisplay.count()) + noDisplay.text());
}

// Selects programs in index order and then by random draws, checking after each selection the
// reported number, the parameter values and a block of audio. The second pass reaches programs
// from other neighbours, which can show state left behind by the program before.
void programsCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.running(kShortBlock);
    if (!instance)
        return;
    const VstInt32 count = instance->effect().numPrograms;
    if (count == 0) {
        run.skip("the plug-in has no programs");
        return;
    }
    hostile::Random random(run.seed());
    Tally wrongNumber, badValues, notFinite, names;
    for (int pass = 0; pass < 2; ++pass)
        for (VstInt32 p = 0; p < count; ++p) {
            // Forwards, then in an order of the seed's.
            const VstInt32 program = pass == 0 ? p : (VstInt32)random.below(count);
            instance->setProgram(program);
            const VstIntPtr now = instance->dispatch(effGetProgram);
            if (now != program)
                wrongNumber.add(format("program %d selected, effGetProgram answers %lld", (int)program, (long long)now));
            for (VstInt32 i = 0; i < instance->effect().numParams; ++i) {
                const float value = instance->getParameter(i);
                if (!std::isfinite(value) || value < 0.0f || value > 1.0f) {
                    badValues.add(format("program %d parameter %d is %g", (int)program, (int)i, (double)value));
                    // One bad value is enough for this selection, so the tally grows by at most
                    // one here however many parameters are wrong.
                    break;
                }
            }
            if (!finiteBlock(*instance, random))
                notFinite.add(format("program %d", (int)program));
            // The names need comparing once per program, and the first pass already visits each of
            // them.
            if (pass > 0)
                continue;
            hostile::HostText current(hostile::textRoom(effGetProgramName));
            instance->dispatch(effGetProgramName, 0, 0, current.data());
            hostile::HostText indexed(hostile::textRoom(effGetProgramNameIndexed));
            // A zero answer means the plug-in gives no name by index, which leaves nothing to
            // compare. The texts are compared only when neither overran its room.
            const bool answered = instance->dispatch(effGetProgramNameIndexed, program, -1, indexed.data()) != 0;
            if (answered && current.intact() && indexed.intact() && std::strcmp(current.data(), indexed.data()) != 0)
                names.add(format("program %d: \"%s\" selected, \"%s\" by its index", (int)program,
                                 shown(current.data()).c_str(), shown(indexed.data()).c_str()));
        }
    if (wrongNumber.count())
        run.fail(format("%d selection(s) not followed: ", wrongNumber.count()) + wrongNumber.text());
    if (badValues.count())
        run.fail(format("%d program(s) hold values outside 0 to 1: ", badValues.count()) + badValues.text());
    if (notFinite.count())
        run.fail(format("output not finite in %d program(s): ", notFinite.count()) + notFinite.text());
    if (names.count())
        run.warn(format("%d program name(s) differ by the way a host asks (hosts use both): ", names.count()) +
                 names.text());
}

// Takes a preset from one instance through encoding, decoding and loading into a second instance,
// then captures that one and compares it with what was saved. It does this for a single program
// and then for a bank, with the encoded file held in memory.
void presetsCheck(CheckRun& run)
{
    std::unique_ptr<Instance> source = run.running(kShortBlock);
    if (!source)
        return;
    const AEffect& e = source->effect();
    if (e.numParams == 0) {
        run.skip("the plug-in has no parameters");
        return;
    }
    hostile::Random random(run.seed());
    // Moving to program 1 lets the bank comparison notice a current program that is lost in
    // loading, when a fresh instance starts on another one.
    if (e.numPrograms > 1)
        source->setProgram(1);
    setRandomValues(*source, random);
    // A negative count from the plug-in becomes 0 before it is used as a size.
    const int programs = std::max(0, (int)e.numPrograms), parameters = std::max(0, (int)e.numParams);
    const bool chunks = (e.flags & effFlagsProgramChunks) != 0;
    const std::string chunkNote = chunks ? " (the plug-in offers chunks, which hosts save instead)" : "";
    for (fxhost::Preset::Kind kind : {fxhost::Preset::Kind::kProgram, fxhost::Preset::Kind::kBank}) {
        const bool bank = kind == fxhost::Preset::Kind::kBank;
        if (bank && e.numPrograms == 0)
            continue;
        const char* what = bank ? "bank (.fxb)" : "program (.fxp)";
        run.call("capturing a %s", what);
        const fxhost::Preset saved = fxhost::capturePreset(source->plugin(), kind, programs, parameters);
        const std::vector<uint8_t> bytes = fxhost::encodePreset(saved);
        fxhost::Preset loaded;
        std::string error;
        // presetFits runs only on a preset that decoded, and error holds the reason from whichever
        // of the two refused. A program that fails here still leaves the bank to be tried.
        if (!fxhost::decodePreset(bytes.data(), bytes.size(), loaded, error) ||
            !fxhost::presetFits(loaded, e, error)) {
            run.fail(format("the %s of its own values does not read back: ", what) + error);
            continue;
        }
        // A fresh instance has not been given the random values, so finding them there shows that
        // the preset carried them.
        std::unique_ptr<Instance> target = run.running(kShortBlock);
        if (!target)
            return;
        // A single program is loaded into the same slot it was saved from. The bank gets no such
        // help, as its current program is part of what is compared below.
        if (!bank && e.numPrograms > 1)
            target->setProgram(1);
        run.call("loading the %s into a fresh instance", what);
        fxhost::applyPreset(target->plugin(), loaded);
        const fxhost::Preset restored = fxhost::capturePreset(target->plugin(), kind, programs, parameters);
        for (size_t p = 0; p < saved.programs.size() && p < restored.programs.size(); ++p) {
            const std::string wrong = differing(saved.programs[p].values, restored.programs[p].values, *source);
            if (!wrong.empty()) {
                const std::string text = format("%s round trip, program %zu: ", what, p) + wrong + chunkNote;
                // With chunks on offer the parameter values are not what hosts save, so a loss
                // here is a warning instead of a failure.
                chunks ? run.warn(text) : run.fail(text);
                // One program's loss stands for the rest of this preset. The current program of a
                // bank is still compared after the loop.
                break;
            }
            // The saved name is cut to the length limit before comparing, so a longer name that
            // comes back shortened to that limit is not reported.
            const std::string name = saved.programs[p].name.substr(0, kVstMaxProgNameLen);
            if (restored.programs[p].name != name) {
                run.warn(format("%s round trip, program %zu: the name \"%s\" comes back as \"%s\"", what, p,
                                shown(name).c_str(), shown(restored.programs[p].name).c_str()));
                break;
            }
        }
        if (bank && restored.currentProgram != saved.currentProgram)
            run.fail(format("bank round trip: program %d was current, program %d is after loading",
                            (int)saved.currentProgram, (int)restored.currentProgram));
    }
}

// Saves random values as a chunk, loads it into a second instance and compares the parameter
// values. Index 0 asks for the whole bank and index 1 for the current program, and a failure with
// the first still lets the second be tried.
void chunksCheck(CheckRun& run)
{
    std::unique_ptr<Instance> source = run.running(kShortBlock);
    if (!source)
        return;
    if (!(source->effect().flags & effFlagsProgramChunks)) {
        run.skip("the plug-in offers no chunks");
        return;
    }
    hostile::Random random(run.seed());
    setRandomValues(*source, random);
    for (VstInt32 index : {0, 1}) {
        const char* what = index == 0 ? "bank chunk" : "program chunk";
        void* data = nullptr;
        const VstIntPtr size = source->dispatch(effGetChunk, index, 0, &data);
        // The size and the pointer are both tested before the bytes are copied, since either can
        // be missing when the plug-in has nothing to give.
        if (size <= 0 || !data) {
            run.fail(format("effGetChunk gives no %s (%lld bytes)", what, (long long)size));
            continue;
        }
        // The chunk's memory belongs to the plug-in, which may reuse or free it on a later call,
        // so the bytes are copied at once.
        const std::vector<unsigned char> saved(static_cast<unsigned char*>(data),
                                               static_cast<unsigned char*>(data) + size);
        std::unique_ptr<Instance> target = run.running(kShortBlock);
        if (!target)
            return;
        // The plug-in gets a copy of its own, so anything it writes there leaves saved unchanged
        // for the byte comparison below.
        std::vector<unsigned char> copy = saved;
        target->dispatch(effSetChunk, index, (VstIntPtr)copy.size(), copy.data());
        const std::string wrong = differing(values(*source), values(*target), *source);
        if (!wrong.empty()) {
            run.fail(format("%s round trip: ", what) + wrong);
            continue;
        }
        void* again = nullptr;
        const VstIntPtr againSize = target->dispatch(effGetChunk, index, 0, &again);
        // Equal sizes and a non-null pointer are settled first, which keeps memcmp within both
        // buffers. Different bytes are only a note, because a chunk may hold more than parameter
        // values and those already agree.
        if (againSize != size || !again || std::memcmp(again, saved.data(), saved.size()) != 0)
            run.note(format("the %s read back after loading differs in its bytes (%lld bytes, then %lld), its "
                            "parameter values agree",
                            what, (long long)size, (long long)againSize));
        // Starting again from the run's seed gives the bank chunk and the program chunk the same
        // noise.
        hostile::Random blocks(run.seed());
        if (!finiteBlock(*target, blocks))
            run.fail(format("output not finite after loading a %s", what));
    }
}

} // namespace check
