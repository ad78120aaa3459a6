// What one editor repaint costs on the raster: the panel copy, knob frames,
// a value text, and a curve of short wide segments as the response view draws.
// A repaint should stay far below a frame at 30 idle calls a second (33 ms).
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/Fonts.h"
#include "platform/Surface.h"

using platform::IntRect;
using platform::Surface;
using platform::rgb;

namespace {

void panelCopy(benchmark::State& state)
{
    Surface panel, target;
    panel.create(540, 380, rgb(38, 43, 50));
    target.create(540, 380);
    for (auto _ : state) {
        target.blit(panel, IntRect(0, 0, 540, 380), 0, 0);
        benchmark::DoNotOptimize(target.pixels());
    }
    state.SetItemsProcessed(state.iterations() * 540 * 380);
}
BENCHMARK(panelCopy);

void knobFrames(benchmark::State& state)
{
    Surface strip, target;
    strip.create(36, 5436, rgb(38, 43, 50));
    target.create(540, 380);
    int frame = 0;
    for (auto _ : state) {
        for (int k = 0; k < 30; ++k) // Polytap's thirty knobs
            target.blitTransparent(strip, IntRect(0, frame * 36, 36, frame * 36 + 36), 9 + 54 * (k % 10), 75 + 64 * (k / 10),
                                   rgb(255, 0, 0));
        frame = (frame + 1) % 151;
        benchmark::DoNotOptimize(target.pixels());
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(knobFrames);

void valueText(benchmark::State& state)
{
    Surface target;
    target.create(232, 144, rgb(222, 226, 214));
    const platform::Font& font = platform::findFont("Verdana", 11);
    for (auto _ : state) {
        target.drawText(font, 47, 38, "100.000", rgb(0, 0, 0));
        benchmark::DoNotOptimize(target.pixels());
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(valueText);

void responseCurve(benchmark::State& state)
{
    Surface target;
    target.create(234, 108, rgb(255, 255, 255));
    int ys[234];
    for (int x = 0; x < 234; ++x)
        ys[x] = 54 + (int)(40 * std::sin(x * 0.05));
    for (auto _ : state) {
        for (int x = 1; x < 234; ++x)
            target.drawLine(x - 1, ys[x - 1], x, ys[x], rgb(0, 0, 0), 2);
        benchmark::DoNotOptimize(target.pixels());
    }
    state.SetItemsProcessed(state.iterations() * 233);
}
BENCHMARK(responseCurve);

} // namespace

BENCHMARK_MAIN();
