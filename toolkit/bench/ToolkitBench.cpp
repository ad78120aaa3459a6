// One paint of an editor face the size of the reverb's: the background, five
// knobs from a 149-frame strip, five value fields and a switch, drawn into a
// surface as the window procedure draws into the shared offscreen bitmap.
// Hosts idle an editor about 30 times a second, so a paint must take well
// under a millisecond to leave the user-interface thread free.
#include <benchmark/benchmark.h>

#include "toolkit/Widgets.h"

using namespace toolkit;

namespace {

Bitmap* patterned(int width, int height)
{
    Bitmap* b = new Bitmap(Point(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b->surface()->row(y)[x] = platform::rgb(x * 7, y, x ^ y);
    return b;
}

void paintFace(benchmark::State& state)
{
    EffectParameter* parameters[6];
    for (EffectParameter*& p : parameters) {
        p = new EffectParameter(0.0f, 100.0f);
        p->setNormalized(0.37f);
    }
    Bitmap* background = patterned(232, 144);
    Bitmap* knobs = patterned(36, 5436);
    Bitmap* toggle = patterned(14, 28);
    FrameStrip* strip = new FrameStrip(knobs, 149);
    RootView* root = new RootView(Rect(0, 0, 232, 144));
    root->addChild(new BitmapView(background));
    for (int i = 0; i < 5; ++i) {
        const int x = i < 3 ? 7 : 117, y = i < 3 ? 8 + 40 * i : 48 + 40 * (i - 3);
        root->addChild(new Knob(Rect(x, y, x + 36, y + 36), parameters[i + 1], strip));
        root->addChild(new ValueDisplay(Rect(x + 40, y + 19, x + 78, y + 30), parameters[i + 1],
                                        FontSpec("Verdana", 11, 1)));
    }
    root->addChild(new Toggle(Rect(132, 16, 146, 30), parameters[0], toggle, 2));
    strip->release();
    toggle->release();
    knobs->release();
    background->release();

    platform::Surface offscreen;
    offscreen.create(232, 144);
    for (auto _ : state) {
        DrawContext ctx(offscreen);
        root->draw(ctx);
        benchmark::DoNotOptimize(offscreen.pixels());
    }
    state.SetItemsProcessed(state.iterations());
    root->release();
    for (EffectParameter* p : parameters)
        p->release();
}
BENCHMARK(paintFace)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
