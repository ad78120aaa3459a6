// Polytap's block throughput: ten voices, two inputs and two outputs, blocks
// of 512 frames at 44.1 kHz. Goals: 300x real time with every filter on,
// 800x with the filters off. "realtime" is the real-time factor.
//
// The limit of the filtered voices is their filters' chains: each filter is a
// serial chain of 64-bit operations, about 30 cycles a frame, and ten of them
// fit side by side in three AVX registers. `filterLanes` runs twelve such
// chains with nothing else around them (inputs and outputs already in lanes):
// the floor that `tenVoicesFiltered` is measured against. `blockSizes` runs
// the filtered voices in blocks of 64 to 8192 frames: the cost per frame
// should not depend on it.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/Processor.h"
#include "polytap/PolytapPlugin.h"

namespace {

constexpr VstInt32 kFrames = 512;
constexpr double kRate = 44100.0;

VstTimeInfo timeInfo = [] {
    VstTimeInfo info{};
    info.sampleRate = kRate;
    info.tempo = 120.0;
    info.flags = kVstTempoValid;
    return info;
}();

VstIntPtr VST_CALL stereoHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterPinConnected:
        return index < 2 ? 0 : 1;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(&timeInfo);
    default:
        return 0;
    }
}

constexpr VstInt32 voiceParameter(int voice, int k) { return 21 + 7 * voice + k; }

// Every voice from one input to one output with its own delay, feedback and
// (filterType > 0) a lowpass, notch, highpass or bandpass.
void tenVoices(PolytapPlugin& plugin, bool filtered)
{
    for (int v = 0; v < 10; ++v) {
        plugin.setParameter(v, v % 2 ? 0.25f : 0.125f);       // In 2 / In 1
        plugin.setParameter(10 + v, v % 2 ? 0.34f : 0.17f);   // Out 2 / Out 1
        plugin.setParameter(voiceParameter(v, 0), 0.02f * (v + 1));
        plugin.setParameter(voiceParameter(v, 1), 0.5f);
        plugin.setParameter(voiceParameter(v, 2), 0.6f);
        plugin.setParameter(voiceParameter(v, 4), filtered ? 0.25f * (1 + v % 4) : 0.0f);
        plugin.setParameter(voiceParameter(v, 5), 0.4f);
        plugin.setParameter(voiceParameter(v, 6), 0.3f);
    }
}

void run(benchmark::State& state, PolytapPlugin& plugin, VstInt32 frames = kFrames)
{
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    for (VstInt32 j = 0; j < frames; ++j) {
        inL[j] = 0.5f * std::sin(0.01f * j);
        inR[j] = 0.5f * std::cos(0.013f * j);
    }
    float* in[] = {inL.data(), inR.data()};
    float* out[] = {outL.data(), outR.data()};
    plugin.resume();
    for (auto _ : state) {
        plugin.processReplacing(in, out, frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["realtime"] =
        benchmark::Counter((double)state.iterations() * frames / kRate, benchmark::Counter::kIsRate);
    state.counters["frameTime"] = benchmark::Counter((double)state.iterations() * frames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void tenVoicesFiltered(benchmark::State& state)
{
    std::unique_ptr<PolytapPlugin> plugin(new PolytapPlugin(&stereoHost));
    tenVoices(*plugin, true);
    run(state, *plugin);
}

void tenVoicesUnfiltered(benchmark::State& state)
{
    std::unique_ptr<PolytapPlugin> plugin(new PolytapPlugin(&stereoHost));
    tenVoices(*plugin, false);
    run(state, *plugin);
}

void blockSizes(benchmark::State& state)
{
    std::unique_ptr<PolytapPlugin> plugin(new PolytapPlugin(&stereoHost));
    plugin->setBlockSize((VstInt32)state.range(0));
    tenVoices(*plugin, true);
    run(state, *plugin, (VstInt32)state.range(0));
}

// Twelve undriven filter chains in three AVX registers, two iterations a frame and
// the output of each, as the voices' filters run them, with the inputs already in
// lanes and the outputs left in lanes.
__attribute__((target("avx"))) void runFilterLanes(const float* in, float* out, double* state, VstInt32 frames)
{
    constexpr int kPacks = 3;
    __m256d n[kPacks], l[kPacks], h[kPacks], b[kPacks];
    const __m256d f = _mm256_set1_pd(0.3), q = _mm256_set1_pd(0.7), half = _mm256_set1_pd(0.5);
    for (int p = 0; p < kPacks; ++p) {
        n[p] = _mm256_loadu_pd(state + 16 * p);
        l[p] = _mm256_loadu_pd(state + 16 * p + 4);
        h[p] = _mm256_loadu_pd(state + 16 * p + 8);
        b[p] = _mm256_loadu_pd(state + 16 * p + 12);
    }
    for (VstInt32 j = 0; j < frames; ++j) {
        for (int p = 0; p < kPacks; ++p) {
            const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(in + 12 * j + 4 * p));
            n[p] = _mm256_sub_pd(x, _mm256_mul_pd(q, b[p]));
            l[p] = _mm256_add_pd(l[p], _mm256_mul_pd(f, b[p]));
            h[p] = _mm256_sub_pd(n[p], l[p]);
            b[p] = _mm256_add_pd(b[p], _mm256_mul_pd(f, h[p]));
            const __m256d first = l[p];
            n[p] = _mm256_sub_pd(x, _mm256_mul_pd(q, b[p]));
            l[p] = _mm256_add_pd(l[p], _mm256_mul_pd(f, b[p]));
            h[p] = _mm256_sub_pd(n[p], l[p]);
            b[p] = _mm256_add_pd(b[p], _mm256_mul_pd(f, h[p]));
            const __m256d y = _mm256_add_pd(_mm256_mul_pd(half, first), _mm256_mul_pd(half, l[p]));
            _mm_storeu_ps(out + 12 * j + 4 * p, _mm256_cvtpd_ps(y));
        }
    }
    for (int p = 0; p < kPacks; ++p) {
        _mm256_storeu_pd(state + 16 * p, n[p]);
        _mm256_storeu_pd(state + 16 * p + 4, l[p]);
        _mm256_storeu_pd(state + 16 * p + 8, h[p]);
        _mm256_storeu_pd(state + 16 * p + 12, b[p]);
    }
}

void filterLanes(benchmark::State& state)
{
    if (!processorHasAvx()) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    std::vector<float> in(12 * kFrames), out(12 * kFrames);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.01f * (float)i);
    std::vector<double> chains(48, 0.0);
    for (auto _ : state) {
        runFilterLanes(in.data(), out.data(), chains.data(), kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["frameTime"] = benchmark::Counter((double)state.iterations() * kFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A built-in program: "Stereo: Weird Synced", ten synced and free voices, four filters on.
void builtInProgram(benchmark::State& state)
{
    std::unique_ptr<PolytapPlugin> plugin(new PolytapPlugin(&stereoHost));
    plugin->setProgram(1);
    run(state, *plugin);
}

} // namespace

BENCHMARK(filterLanes);
BENCHMARK(tenVoicesFiltered);
BENCHMARK(blockSizes)->ArgName("frames")->Arg(64)->Arg(512)->Arg(2048)->Arg(4096)->Arg(8192);
BENCHMARK(tenVoicesUnfiltered);
BENCHMARK(builtInProgram);
BENCHMARK_MAIN();
