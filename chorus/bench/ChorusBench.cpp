// Chorus throughput: stereo 512-frame blocks through the plug-in's accumulating call.
// Goal: at least 2000 times real time at 44.1 kHz on one core ("realtime" counter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chorus/ChorusPlugin.h"

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 44100.0;

struct Deleter {
    void operator()(AudioEffect* effect) const { delete effect; }
};

void chorusProgram(benchmark::State& state)
{
    std::unique_ptr<ChorusPlugin, Deleter> plugin(new ChorusPlugin);
    plugin->setProgram((VstInt32)state.range(0));
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        inL[i] = std::sin(0.01f * i);
        inR[i] = std::cos(0.013f * i);
    }
    float* in[] = {inL.data(), inR.data()};
    float* out[] = {outL.data(), outR.data()};
    for (auto _ : state) {
        plugin->process(in, out, kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["realtime"] =
        benchmark::Counter((double)state.iterations() * kFrames / kRate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(chorusProgram)->Arg(0)->Arg(4)->ArgName("program");
BENCHMARK_MAIN();
