// Level 3: what the audio sounds like to a host: finite, bounded, the same
// for every instance, block size and processing call, and no slower in a
// silent tail than while loud.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "CheckRun.h"

namespace check {

namespace {

constexpr float kLevel = 0.5f;              // -6 dBFS
// Relative to kLevel: the limit is a peak of 1000 * 0.5 = 500, about +54 dBFS.
constexpr double kMostGain = 1000.0;        // +60 dB over that is no effect's doing
constexpr int kMostPrograms = 32;           // visited by the checks that go through programs
constexpr VstInt32 kBlock = 512;
constexpr double kSlowTail = 4.0;           // the silent tail's blocks against the loud ones'
constexpr double kSlowishTail = 2.5;

// An effect that reports no programs still gets one pass, so callers must test numPrograms before
// calling setProgram(). Counts of 0, 10 and 128 give 1, 10 and 32 passes.
int programsToVisit(Instance& instance)
{
    const int count = instance.effect().numPrograms;
    return count < 1 ? 1 : count < kMostPrograms ? count : kMostPrograms;
}

auto fixedBlocks = [](int) { return kBlock; };

// Two renders agree within `tolerance` relative to their level.
bool agree(const Audio& a, const Audio& b, double tolerance, double& d)
{
    // d is set whether or not the renders agree, so callers can quote it. The floor of 1e-3 keeps
    // the limit above zero for a silent `a`: with tolerance 1e-5, a peak of 0.5 allows 5e-6 and
    // silence allows 1e-8. A tolerance of 0 accepts no difference at all.
    d = difference(a, b);
    return d <= tolerance * std::fmax(1e-3, peak(a));
}

} // namespace

// Renders one second of silence through each visited program and stops at the first one whose
// output is not finite.
void silenceCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.running();
    if (!instance)
        return;
    const size_t frames = 44100;
    const int programs = programsToVisit(*instance);
    for (int p = 0; p < programs; ++p) {
        if (instance->effect().numPrograms > 0)
            instance->setProgram(p);
        // The restart follows the program change, so each program is rendered from a restarted
        // instance and not as a continuation of the one before.
        instance->restart(44100.0f, kBlock);
        Audio output;
        if (!instance->render(silence(instance->inputs(), frames), frames, fixedBlocks, output,
                              hostile::Layout::kSeparate, instance->hostCall()))
            return;
        const std::string bad = firstNotFinite(output);
        if (!bad.empty()) {
            run.fail(format("program %d: silence in gives output that is not finite: ", p) + bad);
            return;
        }
    }
}

// Both instances first get loud blocks; then `tail` gets zeros while `loud` goes on with noise.
// Block times are gathered in windows, the medians of the two instances are divided, and the worst
// ratio decides between fail, warn and note.
void denormalsCheck(CheckRun& run)
{
    // The tail is timed against a second instance kept loud, block for block,
    // so that a machine growing busier slows both alike.
    std::unique_ptr<Instance> tail = run.running();
    std::unique_ptr<Instance> loud = run.running();
    if (!tail || !loud)
        return;
    const Instance::Call call = tail->hostCall();
    const int ins = tail->inputs(), outs = tail->outputs();
    if (outs == 0) {
        run.skip("no outputs");
        return;
    }
    constexpr int kLoudBlocks = 172;    // 2 s
    constexpr int kTailBlocks = 1722;   // 20 s
    // 172 blocks of 512 frames are 88064 samples, just under 2 s at 44100 Hz. The 1722 tail blocks
    // make ten full windows; the two blocks left over are tested for finite output but not judged
    // for speed.
    constexpr int kWindow = 172;        // 2 s
    hostile::Block tailBlock(tail->effect(), kBlock, hostile::Layout::kSeparate, 0.0f);
    hostile::Block loudBlock(loud->effect(), kBlock, hostile::Layout::kSeparate, 0.0f);
    hostile::Random random(run.seed());
    // Outputs are zeroed before every block because an accumulating call adds to what it finds
    // there; old output would otherwise pile up. One generator feeds both blocks, so the two
    // instances hear different noise of the same level.
    auto fill = [&](hostile::Block& block, bool sound) {
        for (int c = 0; c < ins; ++c)
            for (int i = 0; i < kBlock; ++i)
                block.inputs()[c][i] = sound ? kLevel * random.signedUnit() : 0.0f;
        for (int c = 0; c < outs; ++c)
            std::fill(block.outputs()[c], block.outputs()[c] + kBlock, 0.0f);
    };
    // Returns the seconds taken, or -1 after recording the failure itself. Callers need only test
    // for a negative value and leave; a steady clock cannot yield one by running backwards.
    auto timed = [&](Instance& instance, hostile::Block& block) {
        const auto start = std::chrono::steady_clock::now();
        const bool inside = instance.process(block, kBlock, call);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!inside)
            run.fail("a block wrote past its frames");
        return inside ? seconds : -1.0;
    };
    // These timings are thrown away. The loop only brings both instances to the same loud state
    // before the tail starts.
    for (int n = 0; n < kLoudBlocks; ++n) {
        fill(tailBlock, true);
        fill(loudBlock, true);
        if (timed(*tail, tailBlock) < 0 || timed(*loud, loudBlock) < 0)
            return;
    }
    double worst = 0.0;
    int worstWindow = 0;
    std::vector<double> tailTimes, loudTimes;
    for (int n = 0; n < kTailBlocks; ++n) {
        fill(tailBlock, false);
        fill(loudBlock, true);
        const double t = timed(*tail, tailBlock), l = timed(*loud, loudBlock);
        if (t < 0 || l < 0)
            return;
        // Scanned after both timings are taken, so the cost of the scan is in neither of them.
        for (int c = 0; c < outs; ++c)
            for (int i = 0; i < kBlock; ++i)
                if (!std::isfinite(tailBlock.outputs()[c][i])) {
                    // The position counts from the first silent block: n = 100, i = 0 is 51200 /
                    // 44100 = 1.16 s.
                    run.fail(format("the silent tail is not finite at output %d, %.2f s after the sound stopped", c,
                                    (n * kBlock + i) / 44100.0));
                    return;
                }
        tailTimes.push_back(t);
        loudTimes.push_back(l);
        if ((int)tailTimes.size() == kWindow) {
            // nth_element puts the median at index 86 without a full sort. A median ignores the
            // few blocks the system interrupted, which would distort a mean. The reordering does
            // no harm as both vectors are cleared below.
            std::nth_element(tailTimes.begin(), tailTimes.begin() + kWindow / 2, tailTimes.end());
            std::nth_element(loudTimes.begin(), loudTimes.begin() + kWindow / 2, loudTimes.end());
            const double loudMedian = loudTimes[kWindow / 2];
            // A loud median of zero, from a clock too coarse for the block, counts as equal speed
            // instead of dividing by zero.
            const double ratio = loudMedian > 0.0 ? tailTimes[kWindow / 2] / loudMedian : 1.0;
            if (ratio > worst) {
                worst = ratio;
                // Windows close at n = 171, 343 and so on, giving 0, 1, ...; doubled in the
                // message, that is the window's start in seconds, so window 3 starts at 6 s.
                worstWindow = n / kWindow;
            }
            tailTimes.clear();
            loudTimes.clear();
        }
    }
    const std::string figure = format("the slowest two seconds of the silent tail (from %d s on) take %.2f times as "
                                      "long a block as the loud part",
                                      2 * worstWindow, worst);
    if (worst >= kSlowTail)
        run.fail(figure + ": denormal numbers, most likely; hosts' audio drops out when the music stops");
    else if (worst >= kSlowishTail)
        run.warn(figure);
    else
        run.note(figure);
}

// Sends loud noise through each visited program and tests the output first for finite samples,
// then against the gain limit. The highest peak over the programs ends up in the note.
void noiseCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.running();
    if (!instance)
        return;
    const size_t frames = 44100;
    const int programs = programsToVisit(*instance);
    double most = 0.0;
    for (int p = 0; p < programs; ++p) {
        if (instance->effect().numPrograms > 0)
            instance->setProgram(p);
        instance->restart(44100.0f, kBlock);
        Audio output;
        // Adding the program number gives each program its own noise, still repeatable from the
        // run's seed.
        if (!instance->render(noise(instance->inputs(), frames, run.seed() + (uint32_t)p, kLevel), frames, fixedBlocks,
                              output, hostile::Layout::kSeparate, instance->hostCall()))
            return;
        // Must come before the level test: a comparison with NaN is false, so a NaN level would
        // pass the limit.
        const std::string bad = firstNotFinite(output);
        if (!bad.empty()) {
            run.fail(format("program %d: noise at -6 dBFS gives output that is not finite: ", p) + bad);
            return;
        }
        const double level = peak(output);
        if (level > kMostGain * kLevel) {
            run.fail(format("program %d: noise at -6 dBFS comes out at %.1f dBFS", p, 20.0 * std::log10(level)));
            return;
        }
        most = std::max(most, level);
    }
    // log10(0) is minus infinity, so complete silence is shown as -999 instead.
    run.note(format("the loudest output of noise at -6 dBFS: %.1f dBFS", most > 0.0 ? 20.0 * std::log10(most) : -999.0));
}

// Establishes first that two instances run one after the other give identical output, then runs
// two in alternation and compares each with that reference.
void instancesCheck(CheckRun& run)
{
    const size_t frames = 88200;
    Audio first, second, b, c;
    Audio input;
    {
        // The scope destroys this instance before the next one is created; if both lived at once,
        // the reference itself could carry shared state.
        std::unique_ptr<Instance> alone = run.running();
        if (!alone)
            return;
        input = noise(alone->inputs(), frames, run.seed(), kLevel);
        if (!alone->render(input, frames, fixedBlocks, first, hostile::Layout::kSeparate, alone->hostCall()))
            return;
    }
    {
        std::unique_ptr<Instance> alone = run.running();
        if (!alone || !alone->render(input, frames, fixedBlocks, second, hostile::Layout::kSeparate, alone->hostCall()))
            return;
    }
    double d = 0.0;
    // Tolerance 0 asks for identical samples. An effect that fails here cannot be tested for
    // shared state, since its differences would prove nothing, so the check ends with a warning.
    if (!agree(first, second, 0.0, d)) {
        run.warn(format("two fresh instances fed alike, one after the other, differ by up to %.3g: the output is not "
                        "reproducible (randomness or the clock?), so renders and bounces differ",
                        d));
        return;
    }
    // Two at once, block by block: state shared between instances shows.
    std::unique_ptr<Instance> one = run.running(), other = run.running();
    if (!one || !other)
        return;
    b.assign(first.size(), std::vector<float>(frames));
    c = b;
    Audio partB, partC;
    // Each pass renders one slice with `one`, then the same slice with `other`, with no restart
    // between slices. The 88200 frames make 172 slices of 512 and a last one of 136.
    for (size_t at = 0; at < frames; at += kBlock) {
        Audio slice(input.size());
        for (size_t ch = 0; ch < input.size(); ++ch)
            slice[ch].assign(input[ch].begin() + (long)at, input[ch].begin() + (long)std::min(frames, at + kBlock));
        // An effect without inputs has an empty slice, so the frame count is then worked out from
        // the position.
        const size_t n = slice.empty() ? std::min<size_t>(kBlock, frames - at) : slice[0].size();
        if (!one->render(slice, n, fixedBlocks, partB, hostile::Layout::kSeparate, one->hostCall()) ||
            !other->render(slice, n, fixedBlocks, partC, hostile::Layout::kSeparate, other->hostCall()))
            return;
        for (size_t ch = 0; ch < partB.size(); ++ch) {
            std::copy(partB[ch].begin(), partB[ch].end(), b[ch].begin() + (long)at);
            std::copy(partC[ch].begin(), partC[ch].end(), c[ch].begin() + (long)at);
        }
    }
    // The second comparison runs only if the first agrees, so d belongs to the comparison that
    // failed.
    if (!agree(first, b, 0.0, d) || !agree(first, c, 0.0, d))
        run.fail(format("two instances processed side by side differ from one alone by up to %.3g: instances share "
                        "state, so two tracks with the plug-in disturb each other",
                        d));
}

// Compares blocks of 4096 with random sizes from 1 to 4096, none above the size passed to
// running(). A second render at 4096 first shows whether the effect repeats itself at all.
void blockIndependenceCheck(CheckRun& run)
{
    const size_t frames = 88200;
    std::unique_ptr<Instance> fixed = run.running(4096), again = run.running(4096), varied = run.running(4096);
    if (!fixed || !again || !varied)
        return;
    if (fixed->effect().initialDelay != 0) {
        run.skip(format("the plug-in reports a latency of %d samples", (int)fixed->effect().initialDelay));
        return;
    }
    const Audio input = noise(fixed->inputs(), frames, run.seed(), kLevel);
    // One call type is used for all three renders, so that block size is the only thing that
    // differs.
    const Instance::Call call = fixed->hostCall();
    hostile::Random random(run.seed());
    Audio a, b, c;
    if (!fixed->render(input, frames, [](int) { return 4096; }, a, hostile::Layout::kSeparate, call) ||
        !again->render(input, frames, [](int) { return 4096; }, b, hostile::Layout::kSeparate, call) ||
        !varied->render(input, frames, [&](int) { return (VstInt32)random.between(1, 4096); }, c,
                        hostile::Layout::kSeparate, call))
        return;
    double d = 0.0;
    if (!agree(a, b, 0.0, d)) {
        run.skip("two instances fed alike differ, so block sizes cannot be compared");
        return;
    }
    if (agree(a, c, 1e-5, d))
        return;
    // Settled: from the second second on, when start-up ramps are over.
    Audio settledA = a, settledC = c;
    // Drops the first 44100 of 88200 frames from copies; `a` stays whole because its peak is still
    // needed below.
    for (Audio* audio : {&settledA, &settledC})
        for (auto& channel : *audio)
            channel.erase(channel.begin(), channel.begin() + (long)std::min(frames / 2, channel.size()));
    double settled = 0.0;
    const bool onlyAtStart = agree(settledA, settledC, 1e-5, settled);
    const std::string what = format("with no latency reported, blocks of varying sizes give output differing by up "
                                    "to %.3g (its peak is %.3g) from blocks of 4096%s; hosts vary block sizes",
                                    d, peak(a), onlyAtStart ? " in the first second only" : "");
    // Fails only if the difference lasts beyond the first second and exceeds 1 % of the peak. With
    // a peak of 0.5 the limit is 0.005: a lasting 0.004 warns, 0.01 fails.
    if (!onlyAtStart && d > 1e-2 * std::fmax(1e-3, peak(a)))
        run.fail(what);
    else
        run.warn(what);
}

// Takes the replacing call's output as the reference and checks that the accumulating call adds
// the same signal to outputs already filled with a constant.
void processCallsCheck(CheckRun& run)
{
    std::unique_ptr<Instance> replacing = run.running(), again = run.running(), accumulating = run.running();
    if (!replacing || !again || !accumulating)
        return;
    const AEffect& e = replacing->effect();
    if (!(e.flags & effFlagsCanReplacing) || !e.processReplacing || !e.process) {
        run.skip("the plug-in offers one processing call");
        return;
    }
    const size_t frames = 44100;
    const Audio input = noise(replacing->inputs(), frames, run.seed(), kLevel);
    Audio a, b, sum;
    if (!replacing->render(input, frames, fixedBlocks, a, hostile::Layout::kSeparate, Instance::Call::kReplacing) ||
        !again->render(input, frames, fixedBlocks, b, hostile::Layout::kSeparate, Instance::Call::kReplacing))
        return;
    double d = 0.0;
    if (!agree(a, b, 0.0, d)) {
        run.skip("two instances fed alike differ, so the calls cannot be compared");
        return;
    }
    // The accumulating call onto outputs that already hold something.
    constexpr float kAlready = 0.25f;
    const int ins = accumulating->inputs(), outs = accumulating->outputs();
    sum.assign((size_t)outs, std::vector<float>(frames));
    for (size_t at = 0; at < frames; at += kBlock) {
        const VstInt32 n = (VstInt32)std::min<size_t>(kBlock, frames - at);
        // A new block per slice restores the constant in the outputs and fits the last slice,
        // which has 68 frames (44100 - 86 * 512), so writes beyond those are noticed too.
        hostile::Block block(accumulating->effect(), n, hostile::Layout::kSeparate, kAlready);
        for (int c = 0; c < ins; ++c)
            std::copy(input[(size_t)c].begin() + (long)at, input[(size_t)c].begin() + (long)at + n,
                      block.inputs()[c]);
        if (!accumulating->process(block, n, Instance::Call::kAccumulating)) {
            run.fail("the accumulating call wrote past its frames");
            return;
        }
        // Taking the constant off leaves what the call added: 0.25 + x - 0.25 = x. The small
        // rounding error of this is why the comparison below has a tolerance.
        for (int c = 0; c < outs; ++c)
            for (VstInt32 i = 0; i < n; ++i)
                sum[(size_t)c][at + (size_t)i] = block.outputs()[c][i] - kAlready;
    }
    if (agree(a, sum, 1e-5, d))
        return;
    // What the accumulating call did instead: nothing, silence, or the replacing call's work.
    Audio none = silence(outs, frames), cleared = none;
    // If the call wrote zeros over the outputs, the subtraction above left 0 - 0.25 = -0.25 in
    // every sample.
    for (auto& channel : cleared)
        std::fill(channel.begin(), channel.end(), -kAlready);
    double unused = 0.0;
    std::string what = format("the accumulating process call and processReplacing differ by up to %.3g", d);
    if (agree(none, sum, 1e-6, unused))
        what = "the accumulating process call adds nothing to the outputs";
    else if (agree(cleared, sum, 1e-6, unused))
        what = "the accumulating process call overwrites the outputs with silence";
    else {
        // If the call overwrote instead of adding, sum holds x - 0.25; putting 0.25 back gives x,
        // which then matches the replacing render.
        Audio shifted = sum;
        for (auto& channel : shifted)
            for (float& x : channel)
                x += kAlready;
        if (agree(a, shifted, 1e-5, unused))
            what = "the accumulating process call overwrites the outputs instead of adding to them";
    }
    // With the can-replace flag set hosts do not call it.
    run.warn(what + "; hosts that mix with it get other audio than from processReplacing");
}

} // namespace check
