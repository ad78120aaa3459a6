// Filter bank throughput against its limit. Each filter's recursion is serial:
// the offset add, the multiply by a1 and two subtractions, about 12 cycles a
// sample on current cores, so one band alone runs at that chain's speed. The
// three bands overlap (FilterBank runs them skewed), so all three should cost
// little more than one. Real-time factor: frames per second / 44100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "equaliser/FilterBank.h"

namespace {

constexpr int kFrames = 512;

struct StereoBlock {
    std::vector<float> inL, inR, outL, outR;
    const float* in[2];
    float* out[2];
    StereoBlock() : inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames)
    {
        for (int i = 0; i < kFrames; ++i) {
            inL[i] = 0.5f * std::sin(0.01f * i);
            inR[i] = 0.5f * std::cos(0.013f * i);
        }
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
    }
};

// Telephone Vox: every band on, at full gains.
void prepare(FilterBank& bank, int bands)
{
    bank.design(FilterBank::kLow, 0.5f, 0.5f, 0.0f);
    bank.design(FilterBank::kMid, 0.5f, 1.0f, 1.0f);
    bank.design(FilterBank::kHigh, 0.5f, 0.5f, 0.0f);
    for (int b = 0; b < FilterBank::kNumBands; ++b)
        bank.switchBand((FilterBank::Band)b, b < bands ? 1.0f : 0.0f);
}

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["realtime"] =
        benchmark::Counter((double)state.iterations() * kFrames / 44100.0, benchmark::Counter::kIsRate);
}

void bandsReplacing(benchmark::State& state)
{
    StereoBlock block;
    FilterBank bank;
    prepare(bank, (int)state.range(0));
    for (auto _ : state) {
        bank.processReplacing(block.in, block.out, kFrames);
        benchmark::ClobberMemory();
    }
    report(state);
}

// Three bands in both widths of lanes (SSE2 on every target, AVX where the processor has it): the same bits.
void threeBandsLanes(benchmark::State& state)
{
    const auto lanes = (FilterBank::Lanes)state.range(0);
    if (lanes == FilterBank::Lanes::kAvx && FilterBank::widestLanes() != lanes) {
        state.SkipWithError("no AVX on this processor");
        return;
    }
    StereoBlock block;
    FilterBank bank(lanes);
    prepare(bank, 3);
    for (auto _ : state) {
        bank.processReplacing(block.in, block.out, kFrames);
        benchmark::ClobberMemory();
    }
    report(state);
}

void threeBandsAccumulating(benchmark::State& state)
{
    StereoBlock block;
    FilterBank bank;
    prepare(bank, 3);
    for (auto _ : state) {
        bank.process(block.in, block.out, kFrames);
        benchmark::ClobberMemory();
    }
    report(state);
}

} // namespace

BENCHMARK(bandsReplacing)->Arg(1)->Arg(3);
BENCHMARK(threeBandsLanes)->Arg((int)FilterBank::Lanes::kSse)->Arg((int)FilterBank::Lanes::kAvx)->ArgName("lanes");
BENCHMARK(threeBandsAccumulating);
BENCHMARK_MAIN();
