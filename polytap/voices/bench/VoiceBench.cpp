// One voice as the plug-in runs it, ten per instance: the plug-in's goal is
// ten voices at 300 x real time with every filter on and 800 x with filters
// off, i.e. one voice at 3000 x / 8000 x 44100 frames per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "polytap/voices/FilteredDelayVoice.h"
#include "polytap/voices/StateVariableFilter.h"

namespace {

constexpr int kFrames = 512;
constexpr double kRealTime = 44100.0;

struct VoiceRig {
    FilteredDelayVoice voice;
    std::vector<float> input, output;

    explicit VoiceRig(float filterType) : input(kFrames), output(kFrames)
    {
        voice.setDelay(56000); // the plug-in's line: 10 x 56000 samples
        voice.freezeSize();
        voice.setParameter(DelayVoice::kDelay, 0.5f);
        voice.setParameter(DelayVoice::kVolume, 0.8f);
        voice.setParameter(DelayVoice::kFeedback, 0.6f);
        voice.setParameter(FilteredDelayVoice::kFilterType, filterType);
        voice.setParameter(FilteredDelayVoice::kCutoff, 0.3f);
        voice.setParameter(FilteredDelayVoice::kResonance, 0.5f);
        for (int i = 0; i < kFrames; ++i)
            input[i] = 0.5f * std::sin(0.05f * i) + 0.25f * std::sin(0.31f * i);
    }
};

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["xRealTime"] =
        benchmark::Counter((double)state.iterations() * kFrames / kRealTime, benchmark::Counter::kIsRate);
}

void voice(benchmark::State& state, float filterType)
{
    VoiceRig rig(filterType);
    for (auto _ : state) {
        rig.voice.process(rig.input.data(), rig.output.data(), kFrames, 22050.0f);
        benchmark::ClobberMemory();
    }
    report(state);
}

// The voice reading and writing the same place, as routing allows.
void voiceInPlace(benchmark::State& state, float filterType)
{
    VoiceRig rig(filterType);
    for (auto _ : state) {
        rig.voice.process(rig.output.data(), rig.output.data(), kFrames, 22050.0f);
        for (float& sample : rig.output) // keep the recirculating block bounded
            sample *= 0.5f;
        benchmark::ClobberMemory();
    }
    report(state);
}

// The filter alone: its serial chain of 64-bit operations is the floor of a filtered voice.
void bandpassFilter(benchmark::State& state)
{
    StateVariableFilter filter(44100.0f);
    filter.setParameter(StateVariableFilter::kType, 1.0f);
    filter.setParameter(StateVariableFilter::kCutoff, 0.3f);
    filter.setParameter(StateVariableFilter::kResonance, 0.5f);
    std::vector<float> buffer(kFrames);
    for (int i = 0; i < kFrames; ++i)
        buffer[i] = 0.5f * std::sin(0.05f * i);
    for (auto _ : state) {
        filter.processInPlace(buffer.data(), kFrames);
        benchmark::ClobberMemory();
    }
    report(state);
}

} // namespace

BENCHMARK_CAPTURE(voice, bandpass, 1.0f);
BENCHMARK_CAPTURE(voice, filterOff, 0.0f);
BENCHMARK_CAPTURE(voiceInPlace, bandpass, 1.0f);
BENCHMARK_CAPTURE(voiceInPlace, filterOff, 0.0f);
BENCHMARK(bandpassFilter);
BENCHMARK_MAIN();
