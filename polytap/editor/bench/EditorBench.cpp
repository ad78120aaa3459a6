// What the Polytap editor costs: a parameter notification as the audio thread
// makes it for each modulator change (it must stay a few hundred nanoseconds:
// a lock and a bit), the idle call after a program change (every control
// updated and redrawn) and a redraw of the whole panel.
#include <benchmark/benchmark.h>

#include "polytap/PolytapPlugin.h"
#include "polytap/editor/PolytapEditor.h"
#include "shell/kit/Frame.h"
#include "shell/kit/bench/EditorBench.h"

namespace {

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterPinConnected)
        return index < 2 ? 0 : 1;
    return opcode == audioMasterVersion ? 2400 : 0;
}

// With "Stereo: Weird Synced".
struct Open : OpenEditor<PolytapPlugin, PolytapEditor> {
    Open() : OpenEditor(host, 1) {}
};

void notification(benchmark::State& state)
{
    Open open;
    float value = 0.0f;
    for (auto _ : state) {
        open.editor->setParameter(21, value);
        value = value < 1.0f ? value + 0.001f : 0.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(notification);

void idleAfterProgramChange(benchmark::State& state)
{
    Open open;
    VstInt32 program = 0;
    for (auto _ : state) {
        state.PauseTiming();
        open.plugin.setProgram(program);
        program = program == 4 ? 0 : program + 1;
        state.ResumeTiming();
        open.editor->idle();
        benchmark::DoNotOptimize(open.editor->getFrame()->getSurface().pixels());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(idleAfterProgramChange);

void wholePanelRedraw(benchmark::State& state)
{
    Open open;
    measureWholePanelRedraw(state, open.editor->getFrame());
}
BENCHMARK(wholePanelRedraw);

} // namespace

BENCHMARK_MAIN();
