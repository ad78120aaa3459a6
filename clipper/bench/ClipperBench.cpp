// Clipper throughput against its limit: copying the same blocks is the floor,
// since the clipper reads and writes each sample once. Goal: processReplacing
// within 1.5 x the time of copyBlocks; each form of the loop alone for comparison
// (the plain loop as the compiler vectorises it, SSE for every target, AVX where
// the processor has it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "clipper/Clipper.h"

namespace {

constexpr int kFrames = 512;

struct StereoBlock {
    std::vector<float> inL, inR, outL, outR;
    float* in[2];
    float* out[2];
    StereoBlock() : inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames)
    {
        for (int i = 0; i < kFrames; ++i) {
            inL[i] = 1.5f * std::sin(0.01f * i);
            inR[i] = 1.5f * std::cos(0.013f * i);
        }
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
    }
};

void copyBlocks(benchmark::State& state)
{
    StereoBlock block;
    for (auto _ : state) {
        std::memcpy(block.out[0], block.in[0], kFrames * sizeof(float));
        std::memcpy(block.out[1], block.in[1], kFrames * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The same copy at the vector width the plug-in is built for (SSE2 on every target).
void copyBlocksSse2(benchmark::State& state)
{
    StereoBlock block;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kFrames; i += 4)
                _mm_storeu_ps(block.out[c] + i, _mm_loadu_ps(block.in[c] + i));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void clipperReplacing(benchmark::State& state)
{
    StereoBlock block;
    Clipper clipper(nullptr);
    clipper.setProgram(3);
    for (auto _ : state) {
        clipper.processReplacing(block.in, block.out, kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void clipperAccumulating(benchmark::State& state)
{
    StereoBlock block;
    Clipper clipper(nullptr);
    clipper.setProgram(3);
    for (auto _ : state) {
        clipper.process(block.in, block.out, kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void clipKernel(benchmark::State& state)
{
    const ClipKernel kernel = (ClipKernel)state.range(0);
    if (kernel == ClipKernel::kAvx && fastestClipKernel() != ClipKernel::kAvx) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    StereoBlock block;
    const ClipGains gains = {1.135f, 0.3133f, 2.19f}; // "Fuzzer"
    for (auto _ : state) {
        clipChannel<false>(kernel, block.in[0], block.out[0], kFrames, gains);
        clipChannel<false>(kernel, block.in[1], block.out[1], kFrames, gains);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

} // namespace

BENCHMARK(copyBlocks);
BENCHMARK(copyBlocksSse2);
BENCHMARK(clipperReplacing);
BENCHMARK(clipperAccumulating);
BENCHMARK(clipKernel)->Arg((int)ClipKernel::kPlain)->Arg((int)ClipKernel::kSse)->Arg((int)ClipKernel::kAvx)->ArgName("kernel");
BENCHMARK_MAIN();
