// Level 2: the life hosts really give a plug-in: calls before it is opened,
// rates and block sizes changed while it is suspended, blocks of every size,
// outputs that are the inputs.
#include <cmath>

#include "CheckRun.h"

namespace check {

namespace {

constexpr float kLevel = 0.5f;

// Output that is not finite fails, naming where.
bool finiteOutput(CheckRun& run, const Audio& output, const std::string& when)
{
    const std::string bad = firstNotFinite(output);
    if (bad.empty())
        return true;
    run.fail(when + ": " + bad);
    return false;
}

} // namespace

// The answers to the early calls are ignored; what counts is that the plug-in survives them and,
// once opened and restarted, renders one second of finite output (48000 frames at 48000 Hz).
void beforeOpenCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.instance();
    if (!instance)
        return;
    // What hosts were seen to send before effOpen.
    instance->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    instance->dispatch(effSetBlockSize, 0, 256);
    instance->dispatch(effGetPlugCategory);
    instance->dispatch(effSetProcessPrecision, 0, 0);
    instance->dispatch(effIdentify);
    constexpr VstInt32 kSetBlockSizeAndSampleRate = 43; // of VST 2.0, still sent
    instance->dispatch(kSetBlockSizeAndSampleRate, 0, 256, nullptr, 48000.0f);
    instance->dispatch(effGetVstVersion);
    char query[] = "receiveVstTimeInfo";
    instance->dispatch(effCanDo, 0, 0, query);
    instance->dispatch(effGetProgram);
    hostile::HostText name(hostile::textRoom(effGetEffectName));
    instance->dispatch(effGetEffectName, 0, 0, name.data());
    instance->dispatch(effOpen);
    instance->restart(48000.0f, 256);
    Audio output;
    if (instance->render(noise(instance->inputs(), 48000, run.seed(), kLevel), 48000, [](int) { return 256; }, output,
                         hostile::Layout::kSeparate, instance->hostCall()))
        finiteOutput(run, output, "noise after the calls hosts make before effOpen");
}

// Takes one instance through all the settings, so whatever it keeps from one rate or block size is
// still there at the next. It stops at the first setting that fails.
void sampleRatesCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.running();
    if (!instance)
        return;
    // The rates and sizes go both up and down: 4096 frames at 192000 Hz are followed by 512 at
    // 88200, and the last entry returns to the first rate with blocks of only 64.
    const struct {
        float rate;
        VstInt32 block;
    } kSettings[] = {{44100.0f, 512}, {48000.0f, 1024}, {96000.0f, 256}, {192000.0f, 4096}, {88200.0f, 512},
                     {44100.0f, 64}};
    for (const auto& setting : kSettings) {
        instance->restart(setting.rate, setting.block);
        // Half a second at each rate, so 22050 frames at 44100 Hz and 96000 at 192000 Hz.
        const size_t frames = (size_t)(setting.rate / 2);
        Audio output;
        if (!instance->render(noise(instance->inputs(), frames, run.seed(), kLevel), frames,
                              [&](int) { return setting.block; }, output, hostile::Layout::kSeparate,
                              instance->hostCall()))
            return;
        if (!finiteOutput(run, output, format("at %g Hz with blocks of %d", (double)setting.rate, (int)setting.block)))
            return;
    }
}

// Renders fixed sizes, random sizes and smaller announced sizes on the same instance, then makes a
// call of no frames. Sizes must not exceed the announced one, which is 8192 until the restarts
// below lower it.
void blockSizesCheck(CheckRun& run)
{
    std::unique_ptr<Instance> instance = run.running(8192);
    if (!instance)
        return;
    const Instance::Call call = instance->hostCall();
    // Includes neighbours of powers of two (63, 511, 4095, 8191) and sizes that are no multiple of
    // 4, where code working in fixed steps has a remainder to handle.
    static const VstInt32 kSizes[] = {1, 2, 3, 7, 16, 63, 64, 100, 256, 511, 512, 1024, 2048, 4095, 4096, 8191, 8192};
    size_t frames = 0;
    // Room for three calls of each size: the sizes add up to 29181, so 87543 frames.
    for (VstInt32 size : kSizes)
        frames += 3 * (size_t)size;
    Audio output;
    // Calls 0 to 2 get 1 frame, calls 3 to 5 get 2, and so on; the modulo keeps the index inside
    // the table whatever call number comes in.
    if (!instance->render(noise(instance->inputs(), frames, run.seed(), kLevel), frames,
                          [](int n) { return kSizes[(n / 3) % (sizeof kSizes / sizeof kSizes[0])]; }, output,
                          hostile::Layout::kSeparate, call) ||
        !finiteOutput(run, output, "blocks of 1 to 8192 frames"))
        return;

    // Sizes that change with every call, up to the announced size.
    hostile::Random random(run.seed());
    // The sizes are drawn from the run's seed, so a failure can be repeated with the same seed.
    if (!instance->render(noise(instance->inputs(), 88200, run.seed() + 1, kLevel), 88200,
                          [&](int) { return (VstInt32)random.between(1, 8192); }, output, hostile::Layout::kSeparate,
                          call) ||
        !finiteOutput(run, output, "blocks of sizes varying from call to call"))
        return;

    // Smaller announcements after a suspend, and blocks of those sizes.
    for (VstInt32 size : {1, 64, 4096}) {
        // The same 8192 frames take 8192 calls at size 1, 128 at 64 and 2 at 4096.
        instance->restart(44100.0f, size);
        if (!instance->render(noise(instance->inputs(), 8192, run.seed() + 2, kLevel), 8192,
                              [&](int) { return size; }, output, hostile::Layout::kSeparate, call) ||
            !finiteOutput(run, output, format("blocks of %d after announcing %d", (int)size, (int)size)))
            return;
    }

    // A call of no frames must leave the outputs alone.
    constexpr float kFill = 0.25f;
    // The outputs are filled with a known value beforehand, so a change can be seen even though no
    // frame was asked for.
    hostile::Block empty(instance->effect(), 0, hostile::Layout::kSeparate, kFill);
    if (!instance->process(empty, 0, call))
        run.fail("a call of 0 frames wrote into the host's memory");
    // Outputs are matched to channels by address, since the channel's own record is what can tell
    // whether the fill is intact.
    for (float* out : empty.outputList())
        for (hostile::Channel& channel : empty.channels())
            if (channel.data() == out && !channel.allEqual(kFill)) {
                // Returning here keeps it to one warning, however many outputs changed.
                run.warn("a call of 0 frames changed the outputs");
                return;
            }
}

// Compares in-place processing with separate buffers, using an instance of its own for each render
// so that no state carries over. The second separate render is a control: if a and b already
// differ, the plug-in does not repeat itself and a difference between a and c would prove nothing.
void bufferLayoutsCheck(CheckRun& run)
{
    std::unique_ptr<Instance> separate = run.running();
    std::unique_ptr<Instance> again = run.running();
    std::unique_ptr<Instance> inPlace = run.running();
    if (!separate || !again || !inPlace)
        return;
    const size_t frames = 44100;
    const Audio input = noise(separate->inputs(), frames, run.seed(), kLevel);
    const Instance::Call call = separate->hostCall();
    if (call == Instance::Call::kAccumulating) {
        run.skip("the plug-in only accumulates, which in place adds to the input");
        return;
    }
    auto block = [](int) { return 512; };
    Audio a, b, c;
    if (!separate->render(input, frames, block, a, hostile::Layout::kSeparate, call) ||
        !again->render(input, frames, block, b, hostile::Layout::kSeparate, call) ||
        !inPlace->render(input, frames, block, c, hostile::Layout::kInPlace, call))
        return;
    // Comes before the comparison because a difference that is NaN would not be greater than the
    // limit, and so would pass.
    if (!finiteOutput(run, c, "in place (the outputs are the input buffers)"))
        return;
    if (difference(a, b) != 0.0) {
        run.note("two instances fed alike differ, so in-place output is not compared with separate buffers");
        return;
    }
    const double d = difference(a, c);
    // The limit grows with the signal but not below 1e-6: a peak of 0.5 allows 1e-6, a peak of 4
    // allows 4e-6. This lets rounding differences through.
    if (d > 1e-6 * std::fmax(1.0, peak(a)))
        run.fail(format("in place (outputs the same buffers as the inputs) the output differs from separate buffers "
                        "by up to %.3g; hosts process in place",
                        d));
}

} // namespace check
