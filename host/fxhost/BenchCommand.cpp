// fxhost bench PLUGIN [options] [--vs OTHER]: processing throughput as a host sees it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "PluginSession.h"
#include "platform/HostSystem.h"

namespace fxhost {

namespace {

constexpr int kNoiseChannels = 2;

const char* const kUsage = "bench: usage: fxhost bench PLUGIN [--program N] [--set NAME_OR_INDEX=VALUE ...] "
                           "[--block N] [--rate R] [--tempo BPM] [--pins IN,OUT] [--seconds S] [--runs N] [--warm-up S] "
                           "[--vs OTHER [--vs-program N] [--vs-set NAME_OR_INDEX=VALUE ...] [--vs-pins IN,OUT]]";

// Stereo noise, the same for every run and plug-in. Each block reads a new stretch of
// it in place, so no copying is timed with the plug-in.
class NoiseSource {
public:
    NoiseSource(int lengthFrames, int block) : length_(lengthFrames), block_(block)
    {
        uint32_t state = 0x12345678u;
        for (auto& channel : channels_) {
            channel.resize((size_t)(length_ + block_));
            for (float& sample : channel) {
                state = state * 1664525u + 1013904223u;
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
    std::vector<float*> inputs;
    std::vector<int> sources;
    std::string path;
};

bool prepare(Contender& contender, const std::string& path, const SessionOptions& options, std::string& error)
{
    contender.path = path;
    contender.session.reset(new PluginSession());
    PluginSession& session = *contender.session;
    if (!session.open(path, options, error) || !session.configure(options, 44100.0, error) ||
        !session.canProcess(false, error))
        return false;
    contender.outputs.allocate(session.outputs(), session.blockSize());
    contender.inputs.assign((size_t)std::max(session.inputs(), 1), nullptr);
    contender.sources.assign((size_t)session.inputs(), -1);
    for (int c = 0; c < session.inputs(); ++c)
        contender.sources[(size_t)c] = sourceChannel(c, kNoiseChannels);
    session.start();
    return true;
}

// Seconds one run of `frames` frames takes.
double timeRun(Contender& contender, const NoiseSource& noise, int64_t frames, std::vector<float>& silence)
{
    PluginSession& session = *contender.session;
    const int block = session.blockSize();
    int offset = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int64_t done = 0; done < frames;) {
        const int n = (int)std::min<int64_t>(block, frames - done);
        for (size_t c = 0; c < contender.sources.size(); ++c) {
            const int source = contender.sources[c];
            contender.inputs[c] = source < 0 ? silence.data() : const_cast<float*>(noise.at(source, offset));
        }
        session.process(contender.inputs.data(), contender.outputs.pointers(), n, false);
        done += n;
        offset += n;
        if (offset >= noise.length())
            offset = 0;
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - begin).count();
}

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
    const auto range = std::minmax_element(speeds.begin(), speeds.end());
    std::printf("median %s: %.0f frames/s, real-time factor %.1f (runs %.1f to %.1f)\n", name, middle, middle / rate,
                *range.first / rate, *range.second / rate);
}

// What one more instance of an already loaded plug-in costs: created, set up and run for
// a second of audio (so that it touches its buffers), then measured before it closes.
// Measured while no other vendor's plug-in is loaded, whose own threads might allocate meanwhile.
bool measureInstance(const std::string& path, const SessionOptions& options, const NoiseSource& noise,
                     std::vector<float>& silence, platform::MemoryUse& cost, std::string& error)
{
    const platform::MemoryUse before = platform::memoryUse();
    Contender extra;
    if (!prepare(extra, path, options, error))
        return false;
    timeRun(extra, noise, (int64_t)extra.session->sampleRate(), silence);
    const platform::MemoryUse after = platform::memoryUse();
    cost.allocated = after.allocated - before.allocated;
    cost.resident = after.resident - before.resident;
    return true;
}

void printInstanceMemory(const char* name, const platform::MemoryUse& cost)
{
    std::printf("memory per instance %s: %.1f KiB allocated, %.1f KiB resident (after a second of audio)\n", name,
                (double)cost.allocated / 1024.0, (double)cost.resident / 1024.0);
}

} // namespace

int benchCommand(int argc, char** argv)
{
    SessionOptions options, otherOptions;
    double seconds = 10.0;
    double warmUp = -1.0; // seconds of audio before the timed runs; one run's length by default
    long long runs = 7;
    std::string path, other;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error, value;
        bool missing = false;
        if (parseSessionOption(i, argc, argv, options, error)) {
            if (!error.empty())
                return report(kExitUsage, "bench: " + error);
        } else if (optionValue("--seconds", i, argc, argv, value, missing)) {
            if (missing || !parseNumber(value, seconds) || seconds <= 0.0 || seconds > 3600.0)
                return report(kExitUsage, "bench: --seconds needs a length of audio per run in seconds");
        } else if (optionValue("--warm-up", i, argc, argv, value, missing)) {
            if (missing || !parseNumber(value, warmUp) || warmUp < 0.0 || warmUp > 36000.0)
                return report(kExitUsage, "bench: --warm-up needs a length of audio in seconds");
        } else if (optionValue("--runs", i, argc, argv, value, missing)) {
            if (missing || !parseInteger(value, runs) || runs < 1 || runs > 1000)
                return report(kExitUsage, "bench: --runs needs a number of timed runs (1 to 1000)");
        } else if (optionValue("--vs", i, argc, argv, value, missing)) {
            if (missing)
                return report(kExitUsage, "bench: --vs needs a plug-in");
            other = value;
        } else if (parseSessionOption(i, argc, argv, otherOptions, error, "--vs-")) {
            if (!error.empty())
                return report(kExitUsage, "bench: " + error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return report(kExitUsage, "bench: unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return report(kExitUsage, kUsage);
        }
    }
    if (path.empty())
        return report(kExitUsage, kUsage);
    // Both plug-ins run at the same rate and block size.
    otherOptions.sampleRate = options.sampleRate;
    otherOptions.blockSize = options.blockSize;
    otherOptions.tempo = options.tempo;

    std::string error;
    Contender first, second;
    if (!prepare(first, path, options, error))
        return report(kExitFailure, error);
    const double rate = first.session->sampleRate();
    const int block = first.session->blockSize();
    const int64_t frames = std::max<int64_t>(1, (int64_t)(seconds * rate));
    NoiseSource noise((int)rate, block); // a second of it, read again and again
    std::vector<float> silence((size_t)block, 0.0f);

    platform::MemoryUse costA, costB;
    if (!measureInstance(path, options, noise, silence, costA, error))
        return report(kExitFailure, error);
    const bool versus = !other.empty();
    if (versus && (!prepare(second, other, otherOptions, error) ||
                   !measureInstance(other, otherOptions, noise, silence, costB, error)))
        return report(kExitFailure, error);

    std::printf("bench: %d-frame blocks at %.0f Hz, %.3g s of stereo noise per run, %d runs after a warm-up of "
                "%.3g s\n",
                block, rate, seconds, (int)runs, warmUp < 0.0 ? seconds : warmUp);
    std::printf("A: %s (%d in, %d out; %d in, %d out reported connected)\n", first.path.c_str(),
                first.session->inputs(), first.session->outputs(), options.connectedInputs, options.connectedOutputs);
    if (versus)
        std::printf("B: %s (%d in, %d out; %d in, %d out reported connected)\n", second.path.c_str(),
                    second.session->inputs(), second.session->outputs(), otherOptions.connectedInputs,
                    otherOptions.connectedOutputs);

    // Some plug-ins reach their steady cost only after a while (delays that open slowly).
    const int64_t warmUpFrames = warmUp < 0.0 ? frames : (int64_t)(warmUp * rate);
    timeRun(first, noise, warmUpFrames, silence);
    if (versus)
        timeRun(second, noise, warmUpFrames, silence);

    std::vector<double> speedA, speedB, ratios;
    for (long long run = 1; run <= runs; ++run) {
        const double a = timeRun(first, noise, frames, silence);
        speedA.push_back((double)frames / a);
        if (!versus) {
            std::printf("run %3d: %14.0f frames/s  real-time factor %10.1f\n", (int)run, speedA.back(),
                        speedA.back() / rate);
            continue;
        }
        const double b = timeRun(second, noise, frames, silence);
        speedB.push_back((double)frames / b);
        ratios.push_back(a / b);
        std::printf("pair %3d: A %14.0f frames/s, B %14.0f frames/s, time A/B %.3f\n", (int)run, speedA.back(),
                    speedB.back(), ratios.back());
    }
    printMedian("A", speedA, rate);
    if (versus) {
        printMedian("B", speedB, rate);
        std::printf("median time A/B: %.3f (A takes %.3g times as long as B)\n", median(ratios), median(ratios));
    }
    printInstanceMemory("A", costA);
    if (versus)
        printInstanceMemory("B", costB);
    return kExitOk;
}

} // namespace fxhost
