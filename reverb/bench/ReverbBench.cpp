// Reverb throughput: stereo 512-frame blocks. The goal is 1000 times real time
// at 44.1 kHz on one core, 44.1 M frames/s or about 22 ns a frame for sixteen
// comb and eight allpass steps ("stepTime": the time of a frame over those 24
// steps, goal 0.94 ns). A comb step is a load, a flush, the damping recurrence
// (two multiplies, an add and a flush, serial from frame to frame), a multiply-add
// back into the line and a store; an allpass step a load, a flush, a multiply-add,
// a store and a subtraction.
//
// The limit is the damping recurrence: a channel's eight combs share a vector, so
// each channel is one chain of about 10 cycles a frame, and the two channels are
// independent. `combChains` runs just those two chains side by side (a load, the
// recurrence and a store per frame and channel): the engine is measured against it.
#include <benchmark/benchmark.h>

#include <immintrin.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "reverb/ReverbEngine.h"

namespace {

constexpr int kFrames = 512;
constexpr double kRealTimeFramesPerSecond = 44100.0;

struct StereoBlock {
    std::vector<float> inL, inR, outL, outR;
    StereoBlock() : inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames)
    {
        for (int i = 0; i < kFrames; ++i) {
            inL[i] = 0.5f * std::sin(0.01f * i);
            inR[i] = 0.5f * std::cos(0.013f * i);
        }
    }
};

constexpr int kStepsPerFrame = 2 * (ReverbEngine::kCombs + ReverbEngine::kAllpasses);

void report(benchmark::State& state)
{
    const double frames = (double)state.iterations() * kFrames;
    state.SetItemsProcessed((int64_t)frames);
    state.counters["xRealTime"] = benchmark::Counter(frames / kRealTimeFramesPerSecond, benchmark::Counter::kIsRate);
    state.counters["stepTime"] =
        benchmark::Counter(frames * kStepsPerFrame, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <bool accumulate>
void reverbBlocks(benchmark::State& state)
{
    StereoBlock block;
    auto engine = std::make_unique<ReverbEngine>();
    for (auto _ : state) {
        if (accumulate)
            engine->renderAccumulating(block.inL.data(), block.inR.data(), block.outL.data(), block.outR.data(),
                                       kFrames, 1);
        else
            engine->renderReplacing(block.inL.data(), block.inR.data(), block.outL.data(), block.outR.data(),
                                    kFrames, 1);
        benchmark::ClobberMemory();
    }
    report(state);
}

// A frozen tail keeps every line busy with values that never decay.
void reverbFrozenTail(benchmark::State& state)
{
    StereoBlock block;
    auto engine = std::make_unique<ReverbEngine>();
    for (int i = 0; i < 20; ++i)
        engine->renderReplacing(block.inL.data(), block.inR.data(), block.outL.data(), block.outR.data(), kFrames, 1);
    engine->setFreezeMode(1.0f);
    for (auto _ : state) {
        engine->renderReplacing(block.inL.data(), block.inR.data(), block.outL.data(), block.outR.data(), kFrames, 1);
        benchmark::ClobberMemory();
    }
    report(state);
}

// The same blocks four-wide (SSE2, every target) and eight-wide (AVX): the same bits.
void reverbLanes(benchmark::State& state)
{
    const auto lanes = (ReverbEngine::Lanes)state.range(0);
    if (lanes == ReverbEngine::Lanes::kAvx && ReverbEngine::widestLanes() != lanes) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    StereoBlock block;
    auto engine = std::make_unique<ReverbEngine>(lanes);
    for (auto _ : state) {
        engine->renderReplacing(block.inL.data(), block.inR.data(), block.outL.data(), block.outR.data(), kFrames, 1);
        benchmark::ClobberMemory();
    }
    report(state);
}

// The floor: both channels' comb recurrences, eight combs to a vector, stepped
// frame by frame together, with nothing else around them but a load and a store.
__attribute__((target("avx"))) void runCombChains(const float* in, float* out, float* state, int frames)
{
    const __m256 exponentBits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7f800000));
    const __m256 inputWeight = _mm256_set1_ps(0.8f), stateWeight = _mm256_set1_ps(0.2f);
    __m256 s0 = _mm256_loadu_ps(state), s1 = _mm256_loadu_ps(state + 8);
    for (int j = 0; j < frames; ++j) {
        const __m256 y0 = _mm256_loadu_ps(in + 16 * j), y1 = _mm256_loadu_ps(in + 16 * j + 8);
        s0 = _mm256_add_ps(_mm256_mul_ps(y0, inputWeight), _mm256_mul_ps(s0, stateWeight));
        s0 = _mm256_and_ps(s0, _mm256_cmp_ps(_mm256_and_ps(s0, exponentBits), _mm256_setzero_ps(), _CMP_NEQ_UQ));
        s1 = _mm256_add_ps(_mm256_mul_ps(y1, inputWeight), _mm256_mul_ps(s1, stateWeight));
        s1 = _mm256_and_ps(s1, _mm256_cmp_ps(_mm256_and_ps(s1, exponentBits), _mm256_setzero_ps(), _CMP_NEQ_UQ));
        _mm256_storeu_ps(out + 16 * j, s0);
        _mm256_storeu_ps(out + 16 * j + 8, s1);
    }
    _mm256_storeu_ps(state, s0);
    _mm256_storeu_ps(state + 8, s1);
}

void combChains(benchmark::State& state)
{
    if (ReverbEngine::widestLanes() != ReverbEngine::Lanes::kAvx) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    std::vector<float> in(16 * kFrames), out(16 * kFrames), chainState(16, 0.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.01f * (float)i);
    for (auto _ : state) {
        runCombChains(in.data(), out.data(), chainState.data(), kFrames);
        benchmark::ClobberMemory();
    }
    report(state);
}

} // namespace

BENCHMARK(combChains);
BENCHMARK(reverbBlocks<false>)->Name("reverbReplacing");
BENCHMARK(reverbLanes)->Arg((int)ReverbEngine::Lanes::kSse)->Arg((int)ReverbEngine::Lanes::kAvx)->ArgName("lanes");
BENCHMARK(reverbBlocks<true>)->Name("reverbAccumulating");
BENCHMARK(reverbFrozenTail);
BENCHMARK_MAIN();
