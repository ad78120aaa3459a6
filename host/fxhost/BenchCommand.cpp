// fxhost bench PLUGIN [options] [--vs OTHER]: processing throughput as a host sees it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "CommandLine.h"
#include "Commands.h"
#include "PluginSession.h"
#include "platform/HostSystem.h"

namespace fxhost {

namespace {

// Times plug-ins on generated stereo noise and prints their speed, memory use and changes to the
// floating-point control register. The command line becomes session options, prepare turns these
// into a Contender with its buffers, and timeGroup drives one or more of them block by block under
// a steady clock. Plug-in A is measured in every run; B, or a group of instances of A, is timed
// right after it, so that each ratio compares neighbouring runs. The control register and the
// first instance's memory are read before B is loaded, and this order matters for the results.
constexpr int kNoiseChannels = 2;

const char* const kUsage = "bench: usage: fxhost bench PLUGIN [--program N] [--set NAME_OR_INDEX=VALUE ...] "
                           "[--block N] [--rate R] [--tempo BPM] [--pins IN,OUT] [--seconds S] [--runs N] [--warm-up S] [--tail S] "
                           "[--instances N | --vs OTHER [--vs-program N] [--vs-set NAME_OR_INDEX=VALUE ...] "
                           "[--vs-pins IN,OUT] [--vs-block N]]";

// Stereo noise, the same for every run and plug-in. Each block reads a new stretch of
// it in place, so no copying is timed with the plug-in.
class NoiseSource {
public:
    // Each channel is one block longer than length, so a block that starts at the last offset
    // below length still reads valid samples.
    NoiseSource(int lengthFrames, int block) : length_(lengthFrames), block_(block)
    {
        // One state runs on through both channels, so the second differs from the first.
        uint32_t state = 0x12345678u;
        for (auto& channel : channels_) {
            channel.resize((size_t)(length_ + block_));
            for (float& sample : channel) {
                // The unsigned arithmetic wraps at 32 bits, which is part of the generator.
                state = state * 1664525u + 1013904223u;
                // The upper 24 bits fit a float exactly. They are scaled to 0 ... 2, moved to -1
                // ... 1 and halved: 4194304 gives 0.5, then -0.5, then -0.25.
                sample = ((float)(state >> 8) * (1.0f / 8388608.0f) - 1.0f) * 0.5f;
            }
        }
    }
    const float* at(int channel, int offset) const { return channels_[(size_t)channel].data() + offset; }
    int length() const { return length_; }

private:
    int length_;
    int block_;
    std::vector<float> channels_[kNoiseChannels];
};

struct Contender {
    std::unique_ptr<PluginSession> session;
    ChannelBuffers outputs;
    // One pointer per plug-in input, set anew for each block to a stretch of noise or to silence.
    std::vector<float*> inputs;
    // The noise channel that feeds each input; a negative number stands for silence.
    std::vector<int> sources;
    std::string path;
};

// Opens, configures and checks the session, sizes the buffers from what it then reports, and
// starts it last. On failure the contender holds a session that was not started and must not be
// timed.
bool prepare(Contender& contender, const std::string& path, const SessionOptions& options, std::string& error)
{
    contender.path = path;
    contender.session.reset(new PluginSession());
    PluginSession& session = *contender.session;
    if (!session.open(path, options, error) || !session.configure(options, 44100.0, error) ||
        !session.canProcess(false, error))
        return false;
    contender.outputs.allocate(session.outputs(), session.blockSize());
    // Holds at least one entry, so that a plug-in without inputs still gets a valid array.
    contender.inputs.assign((size_t)std::max(session.inputs(), 1), nullptr);
    contender.sources.assign((size_t)session.inputs(), -1);
    for (int c = 0; c < session.inputs(); ++c)
        contender.sources[(size_t)c] = sourceChannel(c, kNoiseChannels);
    session.start();
    return true;
}

enum class Input { kNoise, kSilence };

// Seconds one run of `frames` frames takes through every contender of the group,
// each block through one after the other, as a host runs the plug-ins of its tracks.
double timeGroup(std::vector<Contender*>& group, const NoiseSource& noise, int64_t frames,
                 std::vector<float>& silence, Input input = Input::kNoise)
{
    // The first contender sets the block length for the whole group, so the group must be made of
    // sessions with equal blocks.
    const int block = group.front()->session->blockSize();
    // Every run starts at the beginning of the noise, so runs of equal length and block size hear
    // the same samples.
    int offset = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int64_t done = 0; done < frames;) {
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
        const int n = (int)std::min<int64_t>(block, frames - done);
        for (Contender* contender : group) {
            for (size_t c = 0; c < contender->sources.size(); ++c) {
                const int source = input == Input::kSilence ? -1 : contender->sources[c];
                // The cast only suits the pointer type that process takes. The same samples feed
                // every contender and run, so the comparison rests on their staying unchanged.
                contender->inputs[c] = source < 0 ? silence.data() : const_cast<float*>(noise.at(source, offset));
            }
            contender->session->process(contender->inputs.data(), contender->outputs.pointers(), n, false);
        }
        done += n;
        offset += n;
        // With a length of 44100 and blocks of 512, the last block starts at 44032 and reads into
        // the extra block at the end; the offset is then 44544 and goes back to 0.
        if (offset >= noise.length())
            offset = 0;
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - begin).count();
}

double timeRun(Contender& contender, const NoiseSource& noise, int64_t frames, std::vector<float>& silence,
               Input input = Input::kNoise)
{
    // Built before timeGroup reads the clock, so this allocation is not timed.
    std::vector<Contender*> alone{&contender};
    return timeGroup(alone, noise, frames, silence, input);
}

// Takes a copy because it sorts. The list must not be empty. With an even count the two middle
// values are averaged: 3, 1, 2, 10 gives 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The median with the spread of the runs around it, which tells how noisy the machine was.
void printMedian(const char* name, const std::vector<double>& speeds, double rate)
{
    const double middle = median(speeds);
    // These are iterators to the slowest and fastest run. Dividing by the rate turns speeds into
    // real-time factors: 4410000 frames/s at 44100 Hz is 100.
    const auto range = std::minmax_element(speeds.begin(), speeds.end());
    std::printf("median %s: %.0f frames/s, real-time factor %.1f (runs %.1f to %.1f)\n", name, middle, middle / rate,
                *range.first / rate, *range.second / rate);
}

struct InstanceMemory {
    platform::MemoryUse plugin; // what the plug-in took
    platform::MemoryUse host;   // what fxhost itself reserves for an instance, not counted in `plugin`
};

// The later reading comes first.
platform::MemoryUse difference(const platform::MemoryUse& after, const platform::MemoryUse& before)
{
    platform::MemoryUse use;
    use.allocated = after.allocated - before.allocated;
    use.resident = after.resident - before.resident;
    return use;
}

// What fxhost's side of an instance takes: the session with its event buffer, the
// output buffers and the pointer arrays, set up as for the plug-in but with none loaded.
platform::MemoryUse hostReservation(int inputs, int outputs, int block)
{
    // Read before anything is created. The second reading, in the return statement, is taken while
    // host still holds its buffers.
    const platform::MemoryUse before = platform::memoryUse();
    Contender host;
    host.session.reset(new PluginSession());
    host.outputs.allocate(outputs, block);
    host.inputs.assign((size_t)std::max(inputs, 1), nullptr);
    host.sources.assign((size_t)inputs, -1);
    return difference(platform::memoryUse(), before);
}

// What one more instance of an already loaded plug-in costs: created, set up and run for
// a second of audio (so that it touches its buffers), then measured before it closes.
// Measured while no other vendor's plug-in is loaded, whose own threads might allocate meanwhile.
bool measureInstance(const std::string& path, const SessionOptions& options, const NoiseSource& noise,
                     std::vector<float>& silence, InstanceMemory& cost, std::string& error)
{
    // Taken before prepare, so that creating and setting up the instance counts as well as running
    // it.
    const platform::MemoryUse before = platform::memoryUse();
    Contender extra;
    if (!prepare(extra, path, options, error))
        return false;
    // As many frames as the sample rate make one second. The time itself is not used.
    timeRun(extra, noise, (int64_t)extra.session->sampleRate(), silence);
    // Read while extra is still open, and before hostReservation allocates buffers of its own.
    const platform::MemoryUse all = difference(platform::memoryUse(), before);
    cost.host = hostReservation(extra.session->inputs(), extra.session->outputs(), extra.session->blockSize());
    // If the whole instance took 900 KiB and fxhost's side 300 KiB, the plug-in is charged with
    // 600.
    cost.plugin.allocated = all.allocated - cost.host.allocated;
    cost.plugin.resident = all.resident - cost.host.resident;
    return true;
}

void printInstanceMemory(const char* name, const InstanceMemory& cost)
{
    std::printf("memory per instance %s: %.1f KiB allocated, %.1f KiB resident (after a second of audio; "
                "without fxhost's own %.1f KiB allocated, %.1f KiB resident for it)\n",
                name, (double)cost.plugin.allocated / 1024.0, (double)cost.plugin.resident / 1024.0,
                (double)cost.host.allocated / 1024.0, (double)cost.host.resident / 1024.0);
}

// Plug-ins that switch flush-to-zero on and leave it on (some when their library loads)
// would otherwise have had the other plug-in timed with it too; the loader puts the
// host's register back after every call into a plug-in's code.
void printControlRegister(const char* name, const char* when, const host::ControlRegisterChanges& changes,
                          uint32_t hostRegister)
{
    if (changes.count() == 0)
        return;
    // Drops the six low bits, which are exception flags that ordinary arithmetic sets, and keeps
    // the control bits. hostRegister is masked the same way, so the two can be compared.
    const uint32_t changed = changes.first() & 0xffc0u;
    // Names a mode only if the plug-in turned it on: from 0x1f80 to 0x9fc0 both are printed, while
    // a bit the host had already set is not mentioned.
    std::printf("%s changed the floating-point control register %s (MXCSR 0x%04x to 0x%04x%s%s); fxhost put it "
                "back\n",
                name, when, (unsigned)hostRegister, (unsigned)changed,
                (changed & ~hostRegister & 0x8000u) ? ", flush to zero on" : "",
                (changed & ~hostRegister & 0x0040u) ? ", denormals are zero on" : "");
}

// Loading the library and calling the plug-in are recorded separately, so up to two lines appear
// for one plug-in.
void printControlRegister(const char* name, Contender& contender, uint32_t hostRegister)
{
    printControlRegister(name, "when its library loaded", contender.session->library().controlRegister(),
                         hostRegister);
    const uint64_t calls = contender.session->plugin().controlRegister().count();
    const std::string when = "in " + std::to_string(calls) + (calls == 1 ? " call" : " calls");
    printControlRegister(name, when.c_str(), contender.session->plugin().controlRegister(), hostRegister);
}

} // namespace

// Parses the options, prepares the contenders, measures memory, warms up, runs the timed rounds
// and prints the medians. Bad arguments end with kExitUsage before any plug-in is loaded; a
// plug-in that cannot be prepared ends with kExitFailure.
int benchCommand(int argc, char** argv)
{
    SessionOptions options, otherOptions;
    double seconds = 10.0;
    // The negative start value means that the option was not given, since 0 is a valid request for
    // no warm-up.
    double warmUp = -1.0; // seconds of audio before the timed runs; one run's length by default
    double tail = 0.0;    // seconds of silence timed after each run
    long long runs = 7;
    long long instances = 1;
    bool otherBlock = false; // --vs-block given: B runs in blocks of its own length
    std::string path, other;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error, value;
        bool missing = false;
        // The parser returns true for an option it recognises even when its value is bad, so error
        // has to be checked as well.
        if (parseSessionOption(i, argc, argv, options, error)) {
            if (!error.empty())
                return report(kExitUsage, "bench: " + error);
        } else if (optionValue("--seconds", i, argc, argv, value, missing)) {
            if (missing || !parseNumber(value, seconds) || seconds <= 0.0 || seconds > 3600.0)
                return report(kExitUsage, "bench: --seconds needs a length of audio per run in seconds");
        } else if (optionValue("--warm-up", i, argc, argv, value, missing)) {
            if (missing || !parseNumber(value, warmUp) || warmUp < 0.0 || warmUp > 36000.0)
                return report(kExitUsage, "bench: --warm-up needs a length of audio in seconds");
        } else if (optionValue("--tail", i, argc, argv, value, missing)) {
            // Zero is refused here, so a tail of 0 can only mean that none was asked for.
            if (missing || !parseNumber(value, tail) || tail <= 0.0 || tail > 3600.0)
                return report(kExitUsage, "bench: --tail needs a length of silence in seconds");
        } else if (optionValue("--runs", i, argc, argv, value, missing)) {
            if (missing || !parseInteger(value, runs) || runs < 1 || runs > 1000)
                return report(kExitUsage, "bench: --runs needs a number of timed runs (1 to 1000)");
        } else if (optionValue("--instances", i, argc, argv, value, missing)) {
            if (missing || !parseInteger(value, instances) || instances < 1 || instances > 256)
                return report(kExitUsage, "bench: --instances needs a number of instances (1 to 256)");
        } else if (optionValue("--vs", i, argc, argv, value, missing)) {
            if (missing)
                return report(kExitUsage, "bench: --vs needs a plug-in");
            other = value;
        } else if (parseSessionOption(i, argc, argv, otherOptions, error, "--vs-")) {
            if (!error.empty())
                return report(kExitUsage, "bench: " + error);
            otherBlock = otherBlock || arg == "--vs-block";
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this test and is taken as a path.
            return report(kExitUsage, "bench: unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            // Only one plug-in may be named without an option; the second one comes through --vs.
            return report(kExitUsage, kUsage);
        }
    }
    if (path.empty())
        return report(kExitUsage, kUsage);
    const bool versus = !other.empty();
    const bool group = instances > 1;
    if (versus && group)
        return report(kExitUsage, "bench: --instances and --vs do not go together");
    // Both plug-ins run at the same rate, and in blocks of one length unless --vs-block says otherwise.
    otherOptions.sampleRate = options.sampleRate;
    // Copied once the whole command line is parsed, so a --block that comes after --vs reaches B
    // too.
    if (!otherBlock)
        otherOptions.blockSize = options.blockSize;
    otherOptions.tempo = options.tempo;

    // Read before the first plug-in is loaded, so it shows the host's own setting to compare with.
    const uint32_t hostRegister = _mm_getcsr() & 0xffc0u; // the control bits
    std::string error;
    Contender first, second;
    if (!prepare(first, path, options, error))
        return report(kExitFailure, error);
    const double rate = first.session->sampleRate();
    const int block = first.session->blockSize();
    // At least one frame, because the speeds and ratios below divide by this count and by the time
    // it takes. For example, 0.00001 s at 44100 Hz would otherwise truncate to 0.
    const int64_t frames = std::max<int64_t>(1, (int64_t)(seconds * rate));
    const int64_t tailFrames = (int64_t)(tail * rate);
    // The noise and the silence are shared, so both must be long enough for the larger of the two
    // block lengths.
    const int longestBlock = (int)std::max(options.blockSize, otherOptions.blockSize);
    NoiseSource noise((int)rate, longestBlock); // a second of it, read again and again
    std::vector<float> silence((size_t)longestBlock, 0.0f);

    InstanceMemory costA, costB;
    // Comes after first is prepared, so the library is already loaded and its loading is not
    // counted, and before B is opened.
    if (!measureInstance(path, options, noise, silence, costA, error))
        return report(kExitFailure, error);
    if (versus && (!prepare(second, other, otherOptions, error) ||
                   !measureInstance(other, otherOptions, noise, silence, costB, error)))
        return report(kExitFailure, error);
    // The instances after the first, for the runs of all of them in turn.
    std::vector<std::unique_ptr<Contender>> extras;
    // Holds plain pointers. The extra instances live on the heap, so their addresses stay valid
    // while extras grows.
    std::vector<Contender*> all{&first};
    // Starts at 1 because first is one of the instances; with the default of one instance nothing
    // is added.
    for (long long n = 1; n < instances; ++n) {
        extras.emplace_back(new Contender());
        if (!prepare(*extras.back(), path, options, error))
            return report(kExitFailure, error);
        all.push_back(extras.back().get());
    }

    std::printf("bench: %d-frame blocks at %.0f Hz, %.3g s of stereo noise per run, %d runs after a warm-up of "
                "%.3g s\n",
                block, rate, seconds, (int)runs, warmUp < 0.0 ? seconds : warmUp);
    if (tailFrames > 0)
        std::printf("bench: each run followed by %.3g s of silence, timed on its own\n", tail);
    std::printf("A: %s (%d in, %d out; %d in, %d out reported connected)\n", first.path.c_str(),
                first.session->inputs(), first.session->outputs(), options.connectedInputs, options.connectedOutputs);
    if (versus)
        std::printf("B: %s (%d in, %d out; %d in, %d out reported connected%s)\n", second.path.c_str(),
                    second.session->inputs(), second.session->outputs(), otherOptions.connectedInputs,
                    otherOptions.connectedOutputs,
                    otherBlock ? (", " + std::to_string(second.session->blockSize()) + "-frame blocks").c_str() : "");
    if (group)
        std::printf("bench: one instance of A alternates with %d instances of it run in turn, block by block\n",
                    (int)instances);

    // Some plug-ins reach their steady cost only after a while (delays that open slowly).
    const int64_t warmUpFrames = warmUp < 0.0 ? frames : (int64_t)(warmUp * rate);
    // Warms up every instance of A, first included, and drops the time. A warm-up of 0 runs no
    // blocks.
    timeGroup(all, noise, warmUpFrames, silence);
    if (versus)
        timeRun(second, noise, warmUpFrames, silence);

    // Frames per second of one contender, and of its silent tail against the loud part.
    struct Figures {
        std::vector<double> speed, tailRatio;
        void time(Contender& contender, const NoiseSource& noise, int64_t frames, int64_t tailFrames,
                  std::vector<float>& silence, double& seconds)
        {
            // The noise's time goes back to the caller, which needs it for the ratio against B or
            // the group.
            seconds = timeRun(contender, noise, frames, silence);
            speed.push_back((double)frames / seconds);
            if (tailFrames > 0) {
                // Follows the noise directly on the same session, so the plug-in is still dealing
                // with what it has just heard.
                const double quiet = timeRun(contender, noise, tailFrames, silence, Input::kSilence);
                // Compares cost per frame, as the lengths may differ: 10 s of noise in 0.2 s and 5
                // s of silence in 0.15 s give 0.03 / 0.02 = 1.5.
                tailRatio.push_back((quiet / (double)tailFrames) / (seconds / (double)frames));
            }
        }
        // Text for the latest run, or an empty string when no tail is timed, so it can be appended
        // to any result line.
        std::string tailText(const char* name = "") const
        {
            char text[64] = "";
            if (!tailRatio.empty())
                std::snprintf(text, sizeof text, ", %stail/loud %.3f", name, tailRatio.back());
            return text;
        }
    } figuresA, figuresB;
    // Depending on the mode, ratios holds the cost per instance over one alone, or the time of A
    // over B; it stays empty when A runs by itself.
    std::vector<double> ratios, groupSpeeds;
    for (long long run = 1; run <= runs; ++run) {
        double a = 0.0, b = 0.0;
        figuresA.time(first, noise, frames, tailFrames, silence, a);
        if (group) {
            // The time of the whole group is shared out evenly: 8 instances in 1.2 s make 0.15 s
            // each, and against 0.12 s alone the ratio is 1.25.
            const double together = timeGroup(all, noise, frames, silence) / (double)instances;
            groupSpeeds.push_back((double)frames / together);
            ratios.push_back(together / a);
            std::printf("pair %3d: one %14.0f frames/s, each of %d in turn %14.0f frames/s, cost per instance / one "
                        "%.3f%s\n",
                        (int)run, figuresA.speed.back(), (int)instances, groupSpeeds.back(), ratios.back(),
                        figuresA.tailText().c_str());
        } else if (!versus) {
            std::printf("run %3d: %14.0f frames/s  real-time factor %10.1f%s\n", (int)run, figuresA.speed.back(),
                        figuresA.speed.back() / rate, figuresA.tailText().c_str());
        } else {
            figuresB.time(second, noise, frames, tailFrames, silence, b);
            // Above 1 means that A was slower. A and B process equal frame counts, so their times
            // compare directly.
            ratios.push_back(a / b);
            std::printf("pair %3d: A %14.0f frames/s, B %14.0f frames/s, time A/B %.3f%s%s\n", (int)run,
                        figuresA.speed.back(), figuresB.speed.back(), ratios.back(), figuresA.tailText("A ").c_str(),
                        figuresB.tailText("B ").c_str());
        }
    }
    printMedian("A", figuresA.speed, rate);
    // Skipped without a tail, since median needs at least one value.
    if (!figuresA.tailRatio.empty())
        std::printf("median tail/loud A: %.3f (the silent tail's cost per frame over the noise's)\n",
                    median(figuresA.tailRatio));
    if (versus) {
        printMedian("B", figuresB.speed, rate);
        if (!figuresB.tailRatio.empty())
            std::printf("median tail/loud B: %.3f\n", median(figuresB.tailRatio));
        // The median of the paired ratios, not the ratio of the two medians: 0.9, 1.0 and 1.3 give
        // 1.0, so one disturbed pair has little effect.
        std::printf("median time A/B: %.3f (A takes %.3g times as long as B)\n", median(ratios), median(ratios));
    }
    if (group) {
        // These speeds are already per instance, so they compare with A's own median above.
        printMedian("of each of the instances in turn", groupSpeeds, rate);
        std::printf("median cost per instance / one: %.3f (%d instances in turn)\n", median(ratios), (int)instances);
    }
    printInstanceMemory("A", costA);
    if (versus)
        printInstanceMemory("B", costB);
    // Printed after the last run, so the number of calls covers the warm-up and all the timed
    // runs.
    printControlRegister("A", first, hostRegister);
    if (versus)
        printControlRegister("B", second, hostRegister);
    return kExitOk;
}

} // namespace fxhost
