// Voices as the plug-in runs them, ten per instance. The plug-in's goal is ten
// voices at 300 x real time with every filter on and 800 x with filters off
// (one voice alone: 3000 x / 8000 x). A filter alone is bound by the latency
// of its serial chain, about 2000 x here; ten filters side by side are not.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <vector>

#include "polytap/voices/FilteredDelayVoice.h"
#include "polytap/voices/StateVariableFilter.h"

namespace {

constexpr int kFrames = 512;
constexpr double kRealTime = 44100.0;

struct VoiceRig {
    FilteredDelayVoice voice;
    std::vector<float> input, output;

    explicit VoiceRig(float filterType, float delay = 0.5f) : input(kFrames), output(kFrames)
    {
        voice.setDelay(56000); // the plug-in's line: 10 x 56000 samples
        voice.freezeSize();
        voice.setParameter(DelayVoice::kDelay, delay);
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

constexpr int kVoices = 10;

struct TenVoices {
    std::vector<std::unique_ptr<VoiceRig>> rigs;
    explicit TenVoices(float filterType)
    {
        for (int v = 0; v < kVoices; ++v)
            rigs.push_back(std::make_unique<VoiceRig>(filterType, 0.1f + 0.08f * v));
    }
};

// Ten voices one after the other, each with process().
void tenVoices(benchmark::State& state, float filterType)
{
    TenVoices ten(filterType);
    for (auto _ : state) {
        for (auto& rig : ten.rigs)
            rig->voice.process(rig->input.data(), rig->output.data(), kFrames, 22050.0f);
        benchmark::ClobberMemory();
    }
    report(state);
}

// The same ten with their filters side by side, in pieces as the network runs them.
void tenVoicesPrepared(benchmark::State& state, float filterType)
{
    TenVoices ten(filterType);
    constexpr VstInt32 kPiece = FilteredDelayVoice::kPieceFrames;
    for (auto _ : state) {
        for (VstInt32 done = 0; done < kFrames; done += kPiece) {
            const VstInt32 frames = std::min(kPiece, kFrames - done);
            bool ready[kVoices];
            FilteredDelayVoice* prepared[kVoices];
            int count = 0;
            for (int v = 0; v < kVoices; ++v)
                if ((ready[v] = ten.rigs[v]->voice.prepareBlock(frames, 22050.0f)))
                    prepared[count++] = &ten.rigs[v]->voice;
            FilteredDelayVoice::filterPrepared(prepared, count, frames);
            for (int v = 0; v < kVoices; ++v) {
                VoiceRig& rig = *ten.rigs[v];
                if (ready[v])
                    rig.voice.finishBlock(rig.input.data() + done, rig.output.data() + done, frames);
                else
                    rig.voice.process(rig.input.data() + done, rig.output.data() + done, frames, 22050.0f);
            }
        }
        benchmark::ClobberMemory();
    }
    report(state);
}

// Ten filters side by side, in scalar lanes or four to an AVX register: the same
// output, so the two differ only in time. The floor is one filter's chain.
void tenFiltersSideBySide(benchmark::State& state)
{
    const auto lanes = (StateVariableFilter::Lanes)state.range(0);
    if (lanes == StateVariableFilter::Lanes::kAvx && StateVariableFilter::widestLanes() != lanes) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    std::vector<std::unique_ptr<StateVariableFilter>> filters;
    std::vector<std::vector<float>> buffers(kVoices, std::vector<float>(kFrames));
    StateVariableFilter* pointers[kVoices];
    float* data[kVoices];
    for (int v = 0; v < kVoices; ++v) {
        filters.push_back(std::make_unique<StateVariableFilter>(44100.0f));
        filters[v]->setParameter(StateVariableFilter::kType, 0.25f * (1 + v % 4));
        filters[v]->setParameter(StateVariableFilter::kCutoff, 0.4f);
        filters[v]->setParameter(StateVariableFilter::kResonance, 0.3f);
        for (int i = 0; i < kFrames; ++i)
            buffers[v][i] = 0.5f * std::sin(0.05f * i + v);
        pointers[v] = filters[v].get();
        data[v] = buffers[v].data();
    }
    for (auto _ : state) {
        StateVariableFilter::processInPlace(pointers, data, kVoices, kFrames, lanes);
        benchmark::ClobberMemory();
    }
    report(state);
}

} // namespace

BENCHMARK(tenFiltersSideBySide)
    ->Arg((int)StateVariableFilter::Lanes::kScalar)
    ->Arg((int)StateVariableFilter::Lanes::kAvx)
    ->ArgName("lanes");
BENCHMARK_CAPTURE(tenVoices, bandpass, 1.0f);
BENCHMARK_CAPTURE(tenVoicesPrepared, bandpass, 1.0f);
BENCHMARK_CAPTURE(tenVoices, filterOff, 0.0f);
BENCHMARK_CAPTURE(voice, bandpass, 1.0f);
BENCHMARK_CAPTURE(voice, filterOff, 0.0f);
BENCHMARK_CAPTURE(voiceInPlace, bandpass, 1.0f);
BENCHMARK_CAPTURE(voiceInPlace, filterOff, 0.0f);
BENCHMARK(bandpassFilter);
BENCHMARK_MAIN();
