// Line plots on the suite's raster surface: a title, a framed plot area with a
// grid on a linear or logarithmic scale, tick labels in the compiled-in fonts,
// antialiased curves and a legend. Pictures are the same pixel for pixel on
// every system, like the editors'.
#pragma once

#include <string>
#include <vector>

#include "platform/Surface.h"

namespace fxhost {

struct PlotAxis {
    double from = 0.0;
    double to = 1.0;
    bool logarithmic = false; // from must then be positive
    std::string unit;         // shown beside the scale, e.g. "Hz", "dB", "ms"
    double step = 0.0;        // between ticks of a linear scale; 0: a 1-2-5 step chosen by size
};

struct PlotSeries {
    std::string label; // in the legend; a plot whose one series has no label gets none
    // Points in axis units, x ascending. y may be -infinity (a curve falling off the
    // bottom); points outside the axes are clipped. More points than pixel columns
    // are drawn as each column's range, as a waveform display does.
    std::vector<double> x, y;
    // Dense points drawn as the line through each column's highest point (a level
    // envelope) instead of the column's whole range.
    bool upperEdge = false;
};

struct Plot {
    std::string title;
    std::string note; // smaller, at the right end of the title line
    PlotAxis x, y;
    std::vector<PlotSeries> series;
    bool markZero = true; // a darker grid line at y = 0 when it is on the scale
};

// Tick positions: 1-2-5 steps on a linear scale, at most about maxTicks of them.
std::vector<double> linearTicks(double from, double to, int maxTicks);
// A step of 1, 2, 2.5 or 5 times a power of ten near `roughStep`, not smaller than it.
double niceStep(double roughStep);

// Draws the plot into a new width x height picture; false when the size is too
// small to hold a plot area (below 160 x 100) or memory is short.
bool renderPlot(const Plot& plot, int width, int height, platform::Surface& picture);

} // namespace fxhost
