// Polytap's block throughput: ten voices, two inputs and two outputs, blocks
// of 512 frames at 44.1 kHz. Goals: 300x real time with every filter on,
// 800x with the filters off. "realtime" is the real-time factor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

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

void run(benchmark::State& state, PolytapPlugin& plugin)
{
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    for (VstInt32 j = 0; j < kFrames; ++j) {
        inL[j] = 0.5f * std::sin(0.01f * j);
        inR[j] = 0.5f * std::cos(0.013f * j);
    }
    float* in[] = {inL.data(), inR.data()};
    float* out[] = {outL.data(), outR.data()};
    plugin.resume();
    for (auto _ : state) {
        plugin.processReplacing(in, out, kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["realtime"] =
        benchmark::Counter((double)state.iterations() * kFrames / kRate, benchmark::Counter::kIsRate);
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

// A built-in program: "Stereo: Weird Synced", ten synced and free voices, four filters on.
void builtInProgram(benchmark::State& state)
{
    std::unique_ptr<PolytapPlugin> plugin(new PolytapPlugin(&stereoHost));
    plugin->setProgram(1);
    run(state, *plugin);
}

} // namespace

BENCHMARK(tenVoicesFiltered);
BENCHMARK(tenVoicesUnfiltered);
BENCHMARK(builtInProgram);
BENCHMARK_MAIN();
