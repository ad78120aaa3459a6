// What the Polytap editor costs: a parameter notification as the audio thread
// makes it for each modulator change (it must stay a few hundred nanoseconds:
// a lock and a bit), the idle call after a program change (every control
// updated and redrawn) and a redraw of the whole panel.
#include <benchmark/benchmark.h>

#include "polytap/PolytapPlugin.h"
#include "polytap/editor/PolytapEditor.h"
#include "shell/kit/Frame.h"

namespace {

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterPinConnected)
        return index < 2 ? 0 : 1;
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The editor open on a windowless frame with "Stereo: Weird Synced".
struct OpenEditor {
    OpenEditor() : plugin(host)
    {
        plugin.setProgram(1);
        editor = static_cast<PolytapEditor*>(plugin.getEditor());
        editor->open(nullptr);
        editor->idle();
    }
    ~OpenEditor() { editor->close(); }
    PolytapPlugin plugin;
    PolytapEditor* editor;
};

void notification(benchmark::State& state)
{
    OpenEditor open;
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
    OpenEditor open;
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
    OpenEditor open;
    CFrame* frame = open.editor->getFrame();
    for (auto _ : state) {
        frame->redraw();
        benchmark::DoNotOptimize(frame->getSurface().pixels());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(wholePanelRedraw);

} // namespace

BENCHMARK_MAIN();
