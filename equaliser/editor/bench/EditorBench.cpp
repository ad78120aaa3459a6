// What the equaliser's editor costs the user-interface thread: one redraw of
// the response display (three bands, 234 columns), the whole panel, and an
// idle call after a knob moved. Hosts call idle 20 to 60 times a second, so
// each of these should stay far below a millisecond.
#include <benchmark/benchmark.h>

#include "equaliser/EqualiserEdit.h"
#include "equaliser/editor/EqualiserEditor.h"
#include "equaliser/editor/ResponseView.h"
#include "shell/kit/DrawContext.h"
#include "shell/kit/Frame.h"
#include "shell/kit/bench/EditorBench.h"

namespace {

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// On "Plastik Speakers" (all bands on).
struct Open : OpenEditor<EqualiserEdit, EqualiserEditor> {
    Open() : OpenEditor(host, 4) {}
};

void responseViewDraw(benchmark::State& state)
{
    Open open;
    CFrame* frame = open.editor->getFrame();
    platform::Surface screen;
    screen.create(273, 283);
    CDrawContext context(frame, &screen);
    ResponseView* view = open.editor->getResponseView();
    for (auto _ : state) {
        view->draw(&context);
        benchmark::DoNotOptimize(screen.pixels());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(responseViewDraw);

void wholePanelRedraw(benchmark::State& state)
{
    Open open;
    measureWholePanelRedraw(state, open.editor->getFrame());
}
BENCHMARK(wholePanelRedraw);

// A knob turned by the host: the knob, its field and the display are redrawn.
void idleAfterAParameterChange(benchmark::State& state)
{
    Open open;
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        open.plugin.setParameter(4, value);
        open.editor->idle();
        benchmark::DoNotOptimize(open.editor->getFrame()->getSurface().pixels());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(idleAfterAParameterChange);

} // namespace

BENCHMARK_MAIN();
