// What the editor benchmarks share: a plug-in with its editor open on a
// windowless frame, and the cost of redrawing the whole panel.
#pragma once

#include <benchmark/benchmark.h>

#include "shell/AEffect.h"
#include "shell/kit/Frame.h"

template <class Plugin, class Editor>
struct OpenEditor {
    OpenEditor(audioMasterCallback host, VstInt32 program) : plugin(host)
    {
        plugin.setProgram(program);
        editor = static_cast<Editor*>(plugin.getEditor());
        editor->open(nullptr);
        editor->idle();
    }
    ~OpenEditor() { editor->close(); }
    Plugin plugin;
    Editor* editor;
};

inline void measureWholePanelRedraw(benchmark::State& state, CFrame* frame)
{
    for (auto _ : state) {
        frame->redraw();
        benchmark::DoNotOptimize(frame->getSurface().pixels());
    }
    state.SetItemsProcessed(state.iterations());
}
