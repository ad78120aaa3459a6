/*
 * Draws a plot of one or more curves with scales, grid, legend and texts into a surface. Linear
 * and logarithmic axes share one mapping from axis units to pixels, and the vertical labels are
 * measured first because they decide where the plot area begins. Each curve is then rasterised
 * into its own coverage map and blended over the grid in its colour. The maps are kept until all
 * curves are painted, because the legend uses them to find the corner where it hides the least.
 * The step and tick helpers at the end also serve callers that want their axis limits to fall on
 * ticks.
 */
#include "PlotRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Fonts.h"

namespace fxhost {

namespace {

using platform::Pixel;
using platform::rgb;

const Pixel kBackground = rgb(246, 246, 243);
const Pixel kPlotArea = rgb(255, 255, 255);
const Pixel kMinorGrid = rgb(236, 237, 240);
const Pixel kMajorGrid = rgb(206, 209, 215);
const Pixel kZeroLine = rgb(150, 152, 160);
const Pixel kFrame = rgb(96, 98, 108);
const Pixel kText = rgb(40, 42, 50);
const Pixel kNote = rgb(98, 100, 110);
// Curves and legend swatches both index this by series number modulo its size, so the colours
// repeat after the sixth series.
const Pixel kSeriesColours[] = {rgb(28, 98, 178), rgb(224, 112, 16), rgb(36, 146, 72),
                                rgb(196, 40, 48), rgb(124, 76, 168), rgb(110, 110, 110)};
// Slightly transparent, so grid lines and earlier curves still show through.
constexpr double kCurveAlpha = 0.9;
constexpr double kCurveHalfWidth = 0.8; // a curve about 1.6 pixels wide
constexpr int kMinWidth = 160;
// The margins take 40 rows above and 34 below, which leaves 26 rows of plot area at this height.
constexpr int kMinHeight = 100;

// Linear axes make only major, labelled ticks; minor and unlabelled ones come from logTicks.
struct Tick {
    double value;
    bool major;    // a darker grid line
    bool labelled; // a text under or beside it
};

// The plot area in pixels and the mapping of axis units onto it.
struct Frame {
    // Right and bottom are exclusive: the last column of the area is right - 1.
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Gives 0 at the start of the axis and 1 at its end, and values beyond that range outside it. On a
// logarithmic axis from 20 to 20000, 200 lies at 1/3. It divides by the axis range and takes
// logarithms, so it relies on the limits renderPlot has checked.
double position(const PlotAxis& axis, double value)
{
    if (axis.logarithmic)
        return (std::log10(value) - std::log10(axis.from)) / (std::log10(axis.to) - std::log10(axis.from));
    return (value - axis.from) / (axis.to - axis.from);
}

// Pixel coordinates inside the plot area (0 ... width, 0 ... height from the top).
double pixelX(const Frame& frame, const PlotAxis& axis, double x)
{
    return position(axis, x) * frame.width();
}

// Rows count downwards, hence the flip. The result is clamped to two plot heights beyond either
// edge: with a height of 286 it stays within -572 to 858, which also makes infinite levels finite
// before they reach the integer conversions in Coverage.
double pixelY(const Frame& frame, const PlotAxis& axis, double y)
{
    // Far enough outside to leave the area at the right slope, near enough to stay cheap.
    const double limit = 2.0 * frame.height();
    // NaN is sent below the area here, since the comparisons of the clamp would not handle it
    // reliably.
    if (std::isnan(y))
        return limit + frame.height();
    const double p = (1.0 - position(axis, y)) * frame.height();
    return std::max(-limit, std::min(frame.height() + limit, p));
}

// Linear mix per channel: amount 0 keeps the lower colour and 1 gives the upper one. From 255
// towards 28 at 0.9 the result is 51.
Pixel blend(Pixel under, Pixel over, double amount)
{
    auto mix = [amount](int a, int b) { return (int)std::lround(a + (b - a) * amount); };
    return rgb(mix(platform::redOf(under), platform::redOf(over)), mix(platform::greenOf(under), platform::greenOf(over)),
               mix(platform::blueOf(under), platform::blueOf(over)));
}

// Goes through 1 to 9 times each power of ten and keeps what lies in the range. For 20 to 20000 it
// starts at the decade of 10, drops 10 itself and keeps 20. The small tolerance saves ticks that
// sit exactly on a limit from rounding.
std::vector<Tick> logTicks(double from, double to, bool labelEvery125)
{
    std::vector<Tick> ticks;
    for (int decade = (int)std::floor(std::log10(from)); decade <= (int)std::ceil(std::log10(to)); ++decade)
        for (int m = 1; m <= 9; ++m) {
            const double value = m * std::pow(10.0, decade);
            if (value < from * (1.0 - 1e-9) || value > to * (1.0 + 1e-9))
                continue;
            const bool major = m == 1 || m == 2 || m == 5;
            // Multiples 1, 2 and 5 get the darker line; 2 and 5 get a text only when there is room
            // for it.
            ticks.push_back({value, major, m == 1 || (major && labelEvery125)});
        }
    return ticks;
}

std::vector<Tick> ticksOf(const PlotAxis& axis, int pixels, int pixelsPerLabel)
{
    if (axis.logarithmic) {
        const double decades = std::log10(axis.to) - std::log10(axis.from);
        // Labels at 1, 2 and 5 mean three per decade, so a decade needs three label widths. At 64
        // pixels per label, three decades need an area 576 pixels wide. The 0.1 keeps a very short
        // axis from dividing by almost nothing.
        return logTicks(axis.from, axis.to, pixels / std::max(decades, 0.1) >= 3.0 * pixelsPerLabel);
    }
    std::vector<Tick> ticks;
    if (axis.step > 0.0) {
        // Each tick is computed as k times the step, so rounding errors do not add up along the
        // axis. From -12 to 12 in steps of 6, k runs from -2 to 2, and the tolerance keeps both
        // ends.
        for (double k = std::ceil(axis.from / axis.step - 1e-9); k * axis.step <= axis.to + axis.step * 1e-9; k += 1.0)
            ticks.push_back({k * axis.step, true, true});
        return ticks;
    }
    for (double value : linearTicks(axis.from, axis.to, std::max(2, pixels / pixelsPerLabel)))
        ticks.push_back({value, true, true});
    return ticks;
}

std::string tickLabel(const PlotAxis& axis, double value, double step)
{
    char text[32];
    if (axis.logarithmic) {
        if (value >= 1000.0)
            std::snprintf(text, sizeof text, "%gk", value / 1000.0);
        else
            std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    int decimals = 0;
    // Finds the fewest decimals that show the step exactly, up to six: 0.25 needs two, 2.5 one, 10
    // none. Using the step and not the value gives all labels of an axis the same number of
    // decimals.
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    if (std::fabs(value) < step * 1e-6)
        value = 0.0; // no "-0"
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Coverage of one curve over the plot area, 0 ... 1 per pixel; joints are not
// counted twice because each pixel keeps the largest coverage it got.
class Coverage {
public:
    Coverage(int width, int height) : width_(width), height_(height), values_((size_t)width * (size_t)height, 0.0f) {}

    // Does no bounds check; x and y must lie inside the plot area.
    float at(int x, int y) const { return values_[(size_t)y * (size_t)width_ + (size_t)x]; }

    // Measures the distance from each pixel centre to the nearest point of the line and turns it
    // into coverage. Only the line's bounding box, clipped to the area, is visited, so ends far
    // outside cost nothing there and never index past the array.
    void segment(double x0, double y0, double x1, double y1)
    {
        const double reach = kCurveHalfWidth + 1.0;
        const int left = std::max(0, (int)std::floor(std::min(x0, x1) - reach));
        const int right = std::min(width_ - 1, (int)std::ceil(std::max(x0, x1) + reach));
        const int top = std::max(0, (int)std::floor(std::min(y0, y1) - reach));
        const int bottom = std::min(height_ - 1, (int)std::ceil(std::max(y0, y1) + reach));
        const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const double px = x + 0.5 - x0, py = y + 0.5 - y0;
                // The position of the nearest point along the line, held to 0 ... 1 so that the
                // ends come out round. A line of zero length uses its start point and becomes a
                // dot.
                const double t = length2 > 0.0 ? std::max(0.0, std::min(1.0, (px * dx + py * dy) / length2)) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                // Full coverage up to 0.3 pixels from the line, half at 0.8, none from 1.3 on: a
                // soft edge one pixel wide.
                const double c = kCurveHalfWidth + 0.5 - std::sqrt(ex * ex + ey * ey);
                if (c > 0.0)
                    raise(x, y, (float)std::min(1.0, c));
            }
    }

    // A column filled from row `from` to row `to` (pixel coordinates, any order).
    void span(int x, double from, double to)
    {
        if (x < 0 || x >= width_)
            return;
        if (from > to)
            std::swap(from, to);
        // Rounding both ends makes even a flat range fill one row. A range wholly above or below
        // the area ends up with top greater than bottom and fills nothing.
        const int top = std::max(0, (int)std::lround(from));
        const int bottom = std::min(height_ - 1, (int)std::lround(to));
        for (int y = top; y <= bottom; ++y)
            raise(x, y, 1.0f);
    }

private:
    void raise(int x, int y, float c)
    {
        float& value = values_[(size_t)y * (size_t)width_ + (size_t)x];
        value = std::max(value, c);
    }

    int width_, height_;
    std::vector<float> values_;
};

// Chooses between two ways of drawing by the number of points. Up to two per column they are
// joined by straight segments; beyond that each column is drawn once from the range of its points,
// which avoids a segment for every sample of a long impulse response.
void trace(Coverage& coverage, const Frame& frame, const Plot& plot, const PlotSeries& series)
{
    // Points without a partner in the other list are ignored.
    const size_t points = std::min(series.x.size(), series.y.size());
    if (points > 2 * (size_t)frame.width()) {
        // Each column's range, joined to its neighbour's so the trace stays unbroken.
        bool have = false;
        double lastLow = 0.0, lastHigh = 0.0;
        size_t i = 0;
        for (int column = 0; column < frame.width(); ++column) {
            double low = HUGE_VAL, high = -HUGE_VAL;
            // The index is never reset, so all columns together take one pass over the points.
            // This needs x in ascending order.
            for (; i < points && pixelX(frame, plot.x, series.x[i]) < column + 1; ++i) {
                // Points left of the plot area are consumed without being drawn.
                if (pixelX(frame, plot.x, series.x[i]) < column)
                    continue;
                const double y = pixelY(frame, plot.y, series.y[i]);
                low = std::min(low, y);
                high = std::max(high, y);
            }
            // A column without points draws nothing, and the last range is kept for the next
            // column that has some.
            if (low > high)
                continue;
            // Joins only the highest points, from the centre of one column to the centre of the
            // next. Filling the whole range of a level curve would paint columns down to the zero
            // crossings of the signal and turn the decay into a solid block.
            if (series.upperEdge) {
                // Pixel rows grow downwards: the highest point is the smallest row.
                if (have)
                    coverage.segment(column - 0.5, lastLow, column + 0.5, low);
                lastLow = low;
                have = true;
                continue;
            }
            if (have) {
                // Stretches this range until it touches the last one. After rows 10 to 20, a
                // column covering 30 to 40 becomes 20 to 40; overlapping ranges stay as they are.
                low = std::min(low, lastHigh);
                high = std::max(high, lastLow);
            }
            coverage.span(column, low, high);
            lastLow = low;
            lastHigh = high;
            have = true;
        }
        return;
    }
    for (size_t i = 1; i < points; ++i)
        coverage.segment(pixelX(frame, plot.x, series.x[i - 1]), pixelY(frame, plot.y, series.y[i - 1]),
                         pixelX(frame, plot.x, series.x[i]), pixelY(frame, plot.y, series.y[i]));
    // A single point has no neighbour to be joined to, so it is drawn as a segment of zero length,
    // a dot.
    if (points == 1)
        coverage.segment(pixelX(frame, plot.x, series.x[0]), pixelY(frame, plot.y, series.y[0]),
                         pixelX(frame, plot.x, series.x[0]), pixelY(frame, plot.y, series.y[0]));
}

// Coverage uses coordinates of the plot area, the surface those of the whole picture, hence the
// offset. Blending reads the pixel already there, so the grid must be drawn before this.
void paint(platform::Surface& picture, const Frame& frame, const Coverage& coverage, Pixel colour)
{
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const float c = coverage.at(x, y);
            if (c > 0.0f) {
                const int px = frame.left + x, py = frame.top + y;
                picture.setPixel(px, py, blend(picture.pixel(px, py), colour, kCurveAlpha * c));
            }
        }
}

// The legend goes into the corner of the plot area where it hides the least of the curves.
void drawLegend(platform::Surface& picture, const Frame& frame, const Plot& plot, const std::vector<Coverage>& curves)
{
    std::vector<size_t> entries;
    for (size_t s = 0; s < plot.series.size(); ++s)
        if (!plot.series[s].label.empty())
            entries.push_back(s);
    if (entries.empty())
        return;
    const platform::Font& font = platform::findFont("Liberation Sans", 11);
    constexpr int kPad = 6, kSwatch = 18, kGap = 6, kInset = 8;
    int textWidth = 0;
    for (size_t s : entries)
        textWidth = std::max(textWidth, platform::textWidth(font, plot.series[s].label.c_str()));
    const int boxWidth = kPad + kSwatch + kGap + textWidth + kPad;
    const int boxHeight = kPad * 2 + font.lineHeight * (int)entries.size() - 2;
    // A legend that does not fit with its inset on both sides is left out altogether.
    if (boxWidth + 2 * kInset > frame.width() || boxHeight + 2 * kInset > frame.height())
        return;
    // The corners are tried in the order top right, top left, bottom right, bottom left.
    const int lefts[] = {frame.width() - kInset - boxWidth, kInset};
    const int tops[] = {kInset, frame.height() - kInset - boxHeight};
    int bestLeft = lefts[0], bestTop = tops[0];
    double best = HUGE_VAL;
    for (int top : tops)
        for (int left : lefts) {
            double hidden = 0.0;
            for (const Coverage& curve : curves)
                for (int y = top; y < top + boxHeight; ++y)
                    for (int x = left; x < left + boxWidth; ++x)
                        hidden += curve.at(x, y);
            // A later corner must hide clearly less, by more than half a pixel of coverage. Equal
            // corners, such as four empty ones, therefore leave the legend at the top right.
            if (hidden < best - 0.5) {
                best = hidden;
                bestLeft = left;
                bestTop = top;
            }
        }
    const platform::IntRect box(frame.left + bestLeft, frame.top + bestTop, frame.left + bestLeft + boxWidth,
                                frame.top + bestTop + boxHeight);
    picture.fillRect(box, kPlotArea);
    picture.frameRect(box, kMajorGrid);
    int baseline = box.top + kPad + font.ascent - 1;
    for (size_t s : entries) {
        // Picks the colour by series number and not by place in the legend, so it still matches
        // the curve when unlabelled series are skipped.
        const Pixel colour = kSeriesColours[s % (sizeof kSeriesColours / sizeof kSeriesColours[0])];
        const int middle = baseline - font.ascent / 2 + 1;
        picture.fillRect(platform::IntRect(box.left + kPad, middle - 1, box.left + kPad + kSwatch, middle + 1), colour);
        picture.drawText(font, box.left + kPad + kSwatch + kGap, baseline, plot.series[s].label.c_str(), kText);
        baseline += font.lineHeight;
    }
}

} // namespace

// Returns the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not below the rough
// step: 0.02875 gives 0.05 and 2.2 gives 2.5.
double niceStep(double roughStep)
{
    // Written as a negated comparison so that NaN is caught too; callers can divide by the result
    // without a check of their own.
    if (!(roughStep > 0.0) || !std::isfinite(roughStep))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(roughStep)));
    // The tolerance lets a value that rounding has pushed just above 2 still give 2, not 2.5.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * power >= roughStep * (1.0 - 1e-9))
            return m * power;
    return 10.0 * power;
}

std::vector<double> linearTicks(double from, double to, int maxTicks)
{
    std::vector<double> ticks;
    if (!(to > from) || maxTicks < 1)
        return ticks;
    // The limit applies to the intervals, so ticks on both ends can make one more than maxTicks.
    // From 0 to 1 with 8, the rough step 0.125 becomes 0.2 and gives six ticks.
    const double step = niceStep((to - from) / maxTicks);
    for (double k = std::ceil(from / step - 1e-9); k * step <= to + step * 1e-9; k += 1.0)
        ticks.push_back(k * step);
    return ticks;
}

bool renderPlot(const Plot& plot, int width, int height, platform::Surface& picture)
{
    // The negated comparisons refuse NaN limits as well as empty and reversed axes. Everything
    // below divides by these ranges, and logarithmic axes also need a positive start.
    if (width < kMinWidth || height < kMinHeight || !(plot.x.to > plot.x.from) || !(plot.y.to > plot.y.from) ||
        (plot.x.logarithmic && !(plot.x.from > 0.0)) || (plot.y.logarithmic && !(plot.y.from > 0.0)))
        return false;
    if (!picture.create(width, height, kBackground))
        return false;
    const platform::Font& titleFont = platform::findFont("Liberation Sans", 14, true);
    const platform::Font& font = platform::findFont("Liberation Sans", 11);

    // The vertical scale's labels decide the left margin.
    const int roughHeight = height - 40 - 34;
    // The vertical ticks can be laid out before the frame exists because the plot height depends
    // only on the fixed margins: 360 rows leave 286, enough for about seven labels at 36 pixels
    // each.
    const std::vector<Tick> yTicks = ticksOf(plot.y, roughHeight, 36);
    // Linear ticks are evenly spaced, so the first two give the step, which sets the decimals of
    // the labels and the tolerance for the zero line.
    const double yStep = yTicks.size() > 1 ? yTicks[1].value - yTicks[0].value : 1.0;
    // Starts from the unit's width because the unit is right-aligned above the same column of
    // labels.
    int labelWidth = platform::textWidth(font, plot.y.unit.c_str());
    for (const Tick& tick : yTicks)
        labelWidth = std::max(labelWidth, platform::textWidth(font, tickLabel(plot.y, tick.value, yStep).c_str()));
    const Frame frame{8 + labelWidth + 6, 40, width - 16, height - 34};

    picture.fillRect(platform::IntRect(frame.left, frame.top, frame.right, frame.bottom), kPlotArea);
    const std::vector<Tick> xTicks = ticksOf(plot.x, frame.width(), 64);
    const double xStep = xTicks.size() > 1 ? xTicks[1].value - xTicks[0].value : 1.0;
    for (int pass = 0; pass < 2; ++pass) { // minor lines first, so major ones cross them
        for (const Tick& tick : xTicks)
            if (tick.major == (pass == 1)) {
                const int x = frame.left + (int)std::lround(pixelX(frame, plot.x, tick.value));
                // Lines on the border columns are skipped, as the frame already marks the edge
                // there.
                if (x > frame.left && x < frame.right - 1)
                    picture.fillRect(platform::IntRect(x, frame.top, x + 1, frame.bottom), tick.major ? kMajorGrid : kMinorGrid);
            }
        for (const Tick& tick : yTicks)
            if (tick.major == (pass == 1)) {
                const int y = frame.top + (int)std::lround(pixelY(frame, plot.y, tick.value));
                // Compares with a fraction of the step, since a computed tick may miss zero by a
                // rounding error.
                const bool zero = plot.markZero && !plot.y.logarithmic && std::fabs(tick.value) < yStep * 1e-6;
                if (y > frame.top && y < frame.bottom - 1)
                    picture.fillRect(platform::IntRect(frame.left, y, frame.right, y + 1),
                                     zero ? kZeroLine : tick.major ? kMajorGrid : kMinorGrid);
            }
    }

    std::vector<Coverage> curves;
    for (size_t s = 0; s < plot.series.size(); ++s) {
        curves.emplace_back(frame.width(), frame.height());
        trace(curves.back(), frame, plot, plot.series[s]);
        paint(picture, frame, curves.back(), kSeriesColours[s % (sizeof kSeriesColours / sizeof kSeriesColours[0])]);
    }
    // Drawn after the curves and one pixel outside the plot area, so it stays clear of them.
    picture.frameRect(platform::IntRect(frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1), kFrame);
    drawLegend(picture, frame, plot, curves);

    // Scale labels: beside the vertical ticks, under the horizontal ones (skipping any that would touch).
    for (const Tick& tick : yTicks)
        if (tick.labelled) {
            const std::string text = tickLabel(plot.y, tick.value, yStep);
            const int y = frame.top + (int)std::lround(pixelY(frame, plot.y, tick.value));
            picture.drawText(font, frame.left - 6 - platform::textWidth(font, text.c_str()), y + font.ascent / 2,
                             text.c_str(), kText);
        }
    // Far enough left that the first label always passes the distance test.
    int lastRight = -1000;
    for (const Tick& tick : xTicks)
        if (tick.labelled) {
            const std::string text = tickLabel(plot.x, tick.value, xStep);
            const int w = platform::textWidth(font, text.c_str());
            // Centres the text under its tick, then moves it to stay two pixels inside the
            // picture.
            const int x = std::min(width - 2 - w, std::max(2, frame.left + (int)std::lround(pixelX(frame, plot.x, tick.value)) - w / 2));
            // Needs six pixels of space after the last label drawn. A skipped label does not move
            // lastRight, so the next one is measured against the last visible text.
            if (x < lastRight + 6)
                continue;
            picture.drawText(font, x, frame.bottom + 15, text.c_str(), kText);
            lastRight = x + w;
        }
    picture.drawText(font, frame.left - 6 - platform::textWidth(font, plot.y.unit.c_str()), frame.top - 10,
                     plot.y.unit.c_str(), kNote);
    picture.drawText(font, frame.left + (frame.width() - platform::textWidth(font, plot.x.unit.c_str())) / 2,
                     height - 5, plot.x.unit.c_str(), kNote);

    picture.drawText(titleFont, frame.left, 21, plot.title.c_str(), kText);
    // Shares the title's baseline and is aligned to the right edge of the plot area.
    picture.drawText(font, frame.right - platform::textWidth(font, plot.note.c_str()), 21, plot.note.c_str(), kNote);
    return true;
}

} // namespace fxhost
