// Chorus throughput: stereo 512-frame blocks through the plug-in's accumulating call,
// and the engine's loop alone with the same settings. Goal: at least 2000 times real
// time at 44.1 kHz on one core ("realtime" counter), 11 ns a frame. What stays serial
// per frame is the LFO's running phase (one add and a wrap) and the two lines (two
// interpolated reads and two writes, which later frames may read); the tap
// computation and the mix run several frames per instruction.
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

// The engine's loop alone, set as the plug-in sets it for a program.
void chorusEngine(benchmark::State& state)
{
    std::unique_ptr<ChorusPlugin, Deleter> plugin(new ChorusPlugin);
    plugin->setProgram((VstInt32)state.range(0));
    const ChorusEngine& configured = plugin->engine();
    ChorusEngine engine(44100.0f);
    engine.setDelayOffset(configured.delayOffset());
    engine.setStereoOffset(configured.stereoOffset());
    engine.setFeedbackGain(configured.feedbackGain());
    engine.setGains(configured.dryGain(), configured.wetGain());
    engine.lfo().setFrequency(configured.lfo().frequency.load());
    engine.lfo().setDepth(configured.lfo().depth.load());
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        inL[i] = std::sin(0.01f * i);
        inR[i] = std::cos(0.013f * i);
    }
    for (auto _ : state) {
        engine.process(inL.data(), inR.data(), outL.data(), outR.data(), kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["realtime"] =
        benchmark::Counter((double)state.iterations() * kFrames / kRate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(chorusProgram)->Arg(0)->Arg(4)->ArgName("program");
BENCHMARK(chorusEngine)->Arg(0)->Arg(4)->ArgName("program");
BENCHMARK_MAIN();
