// fxhost plot PLUGIN --png FILE [options]: the plug-in's measured magnitude
// response (or, with --impulse, its impulse response) as a picture and as numbers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "ImpulseResponse.h"
#include "OutputFiles.h"
#include "PlotRenderer.h"
#include "PluginSession.h"

namespace fxhost {

namespace {

const char* const kUsage =
    "plot: usage: fxhost plot PLUGIN --png FILE [--data FILE] [--impulse [--db]] [--length S] [--size WxH] "
    "[--title TEXT] [--program N] [--preset FILE] [--set NAME_OR_INDEX=VALUE ...] [--rate R] [--block N] "
    "[--tempo BPM] [--pins IN,OUT]";

// Together with the next two constants this gives the magnitude plot's points: 20 Hz to 20 kHz is
// three decades, so 3 * 200 + 1 = 601 frequencies.
constexpr double kLowestFrequency = 20.0;
constexpr double kHighestFrequency = 20000.0;
constexpr int kPointsPerDecade = 200;
constexpr double kDbFloor = -120.0;       // magnitudes below are drawn at the bottom edge
constexpr double kLinearExtent = 1e-2;    // --impulse shows the response down to -40 dB of its peak
constexpr double kDbExtent = 1e-5;        // --impulse --db down to -100 dB
constexpr double kImpulseDbBottom = -100.0;

// The defaults stand for options not given: an empty path skips that output, an empty title brings
// in defaultTitle, and zero seconds lets impulsePlot choose the length from the response.
struct PlotRequest {
    std::string pngPath, dataPath, title;
    bool impulse = false;
    bool decibels = false;
    double seconds = 0.0;
    int width = 640;
    int height = 360;
};

// Splits at the first 'x' and checks the range while the numbers are still long long, so a huge
// value cannot wrap into a valid int. Width and height are written only on success, which leaves
// the defaults alone after a bad text. The lower limits equal the renderer's own minimum size.
bool parseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !parseInteger(text.substr(0, x), w) || !parseInteger(text.substr(x + 1), h) ||
        w < 160 || h < 100 || w > 8192 || h > 8192)
        return false;
    width = (int)w;
    height = (int)h;
    return true;
}

// Cuts at the last slash of either kind and then at the last dot, so "fx/Echo.v2.dll" gives
// "Echo.v2". A name whose only dot comes first is kept whole, since cutting there would leave
// nothing.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "Product: Program", from what the plug-in says about itself.
std::string defaultTitle(PluginSession& session, const std::string& path)
{
    // The sources are tried in order: product string, effect name, file name. Trimming comes
    // before the test so that a string of blanks also falls through to the next one.
    std::string name = trim(session.plugin().productString());
    if (name.empty())
        name = trim(session.plugin().effectName());
    if (name.empty())
        name = baseName(path);
    // The program name is asked for only when the plug-in has programs; otherwise the title is the
    // name alone, without the colon.
    const std::string program = session.programCount() > 0 ? trim(session.plugin().programName()) : "";
    return printable(program.empty() ? name : name + ": " + program);
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, identical NaNs as equal. The
// empty case is settled first because data() of an empty vector may be null, which memcmp must not
// get.
bool sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// One legend entry per output, or one for all when every output carries the same response.
std::vector<std::string> seriesLabels(const ImpulseResponse& response, bool& merged)
{
    const size_t outputs = response.channels.size();
    // Starts as true only with two or more outputs, and the loop ends at the first output that
    // differs from output 1.
    merged = outputs > 1;
    for (size_t c = 1; c < outputs && merged; ++c)
        merged = sameSamples(response.channels[c], response.channels[0]);
    std::vector<std::string> labels;
    // A single label is returned for the merged case. The plot functions loop over the labels
    // rather than the channels, so they then draw and write channel 0 alone.
    if (merged) {
        labels.push_back(outputs == 2 ? "outputs 1 and 2 (the same)" : "outputs 1 to " + std::to_string(outputs) + " (the same)");
        return labels;
    }
    // A lone output gets an empty label, which drawLegend leaves out, so its picture has no
    // legend.
    for (size_t c = 0; c < outputs; ++c)
        labels.push_back(outputs == 1 ? "" : "output " + std::to_string(c + 1));
    return labels;
}

// Infinities are spelled out here so that the data file reads the same whatever the C library
// prints for them; silence in decibels arrives as -inf. Nine significant digits are enough to tell
// any two float samples apart.
std::string formatNumber(double value)
{
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Columns of numbers, one row per point: what the picture shows, for checking and for other tools.
bool writeData(const std::string& path, const std::string& heading, const std::string& columns,
               const std::vector<double>& x, const std::vector<std::vector<double>>& y, std::string& error)
{
    std::string text = "# " + heading + "\n# " + columns + "\n";
    // The rows follow x, so every column in y must have at least as many values as x.
    for (size_t i = 0; i < x.size(); ++i) {
        text += formatNumber(x[i]);
        for (const auto& column : y)
            text += "\t" + formatNumber(column[i]);
        text += "\n";
    }
    return writeFileWhole(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

void magnitudePlot(const ImpulseResponse& response, const std::vector<std::string>& labels, Plot& plot,
                   std::vector<double>& x, std::vector<std::vector<double>>& y)
{
    // Stays just under half the sample rate. At 8000 Hz the curve ends at 3920 Hz, which makes
    // lround(200 * log10(196)) + 1 = 459 points.
    const double top = std::min(kHighestFrequency, 0.49 * response.sampleRate);
    const int points = std::max(2, (int)std::lround(kPointsPerDecade * std::log10(top / kLowestFrequency)) + 1);
    // Equal ratios between neighbours give even spacing on the logarithmic axis, from exactly 20
    // Hz to top. The minimum of two points above keeps points - 1 from being zero.
    for (int i = 0; i < points; ++i)
        x.push_back(kLowestFrequency * std::pow(top / kLowestFrequency, (double)i / (points - 1)));
    const size_t frames = significantFrames(response, 1e-9);
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (size_t c = 0; c < labels.size(); ++c) {
        y.push_back(magnitudeDb(response.channels[c], frames, response.sampleRate, x));
        // Only finite values from -120 dB up shape the scale, so a deep notch or a silent output
        // does not stretch it. The series itself keeps all values.
        for (double v : y.back())
            if (std::isfinite(v) && v >= kDbFloor) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        plot.series.push_back({labels[c], x, y.back()});
    }
    // No value qualified, as with complete silence, and both limits still hold their infinite
    // start values. Zero for both leads to an axis from -12 to 12 dB.
    if (low > high)
        low = high = 0.0;
    // Whole 6 dB steps around the curves, at least 24 dB of them.
    double from = std::floor((low - 1.0) / 6.0) * 6.0, to = std::ceil((high + 1.0) / 6.0) * 6.0;
    // Widens below first, then above if still needed. A flat 0 dB curve starts with -6 to 6,
    // becomes -12 to 6, then -12 to 12, and stops at 24 dB.
    while (to - from < 24.0) {
        from -= 6.0;
        if (to - from < 24.0)
            to += 6.0;
    }
    plot.x = {kLowestFrequency, top, true, "frequency (Hz)"};
    // The grid step grows with the range to keep the lines apart: 6 dB up to 48 dB, 12 dB up to 96
    // dB, 24 dB beyond. The range is taken before the bottom is clamped to -120 dB.
    plot.y = {std::max(from, kDbFloor), to, false, "dB", to - from <= 48.0 ? 6.0 : to - from <= 96.0 ? 12.0 : 24.0};
}

void impulsePlot(const ImpulseResponse& response, const std::vector<std::string>& labels, const PlotRequest& request,
                 Plot& plot, std::vector<double>& x, std::vector<std::vector<double>>& y)
{
    const double rate = response.sampleRate;
    // A length given by the user shows all measured frames, even silent ones; otherwise the view
    // ends where the response has decayed to the chosen fraction of its peak.
    size_t frames = request.seconds > 0.0 ? response.frames()
                                          : significantFrames(response, request.decibels ? kDbExtent : kLinearExtent);
    // At least 10 ms, so a response of a single sample still gets a time axis with some width.
    double seconds = std::max((double)frames / rate, 0.01);
    // Rounds a chosen length up to a whole number of tick steps: 0.23 s has a step of 0.05 s and
    // becomes 0.25 s. The 1e-9 keeps a length that is already whole from gaining another step. A
    // length from --length is left as it is.
    if (request.seconds <= 0.0)
        seconds = std::ceil(seconds / niceStep(seconds / 8.0) - 1e-9) * niceStep(seconds / 8.0);
    // The extra frame puts a point on the right edge: 0.25 s at 44100 Hz takes 11026 frames, the
    // last at exactly 0.25 s. The curve ends earlier if fewer frames were measured.
    frames = std::min(response.frames(), (size_t)std::ceil(seconds * rate) + 1);
    const bool milliseconds = seconds < 1.0;
    const double unit = milliseconds ? 1000.0 : 1.0;
    for (size_t i = 0; i < frames; ++i)
        x.push_back((double)i / rate * unit);
    double peak = 0.0;
    for (size_t c = 0; c < labels.size(); ++c) {
        std::vector<double> column(frames);
        for (size_t i = 0; i < frames; ++i) {
            const double v = response.channels[c][i];
            // A zero sample has no level, so it becomes minus infinity, which the renderer places
            // below the plot area and formatNumber writes as "-inf".
            column[i] = request.decibels ? (v != 0.0 ? 20.0 * std::log10(std::fabs(v)) : -HUGE_VAL) : v;
            // One peak over all the outputs, since they share the vertical scale.
            peak = std::max(peak, std::fabs(v));
        }
        y.push_back(column);
        plot.series.push_back({labels[c], x, column, request.decibels});
    }
    plot.x = {0.0, seconds * unit, false, milliseconds ? "time (ms)" : "time (s)"};
    if (request.decibels) {
        // The next 10 dB line above the peak. A peak of 0.5 (-6 dB) gives 0 dB, while a peak of
        // exactly 1.0 gives 10 dB, because the 1e-9 lifts it off the top edge.
        const double top = peak > 0.0 ? std::ceil(20.0 * std::log10(peak) / 10.0 + 1e-9) * 10.0 : 0.0;
        // Quiet responses move the bottom down so that at least 20 dB remain: a peak at -95 dB
        // gives -110 to -90 dB.
        plot.y = {std::min(kImpulseDbBottom, top - 20.0), top, false, "dB"};
        return;
    }
    // A symmetric scale a little beyond the peak.
    double extent = peak > 0.0 ? peak * 1.05 : 1.0;
    // Rounds the extent up to a whole step so that the edges carry ticks. A peak of 0.8 gives
    // 0.84, a step of 0.2 and a scale from -1 to 1.
    const double step = niceStep(extent / 8.0);
    extent = std::ceil(extent / step - 1e-9) * step;
    plot.y = {-extent, extent, false, "amplitude"};
}

} // namespace

int plotCommand(int argc, char** argv)
{
    SessionOptions options;
    PlotRequest request;
    std::string pluginPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error, value;
        bool missing = false;
        // A true result with an error text means the option was recognised but its value was
        // refused; session options are tried before the command's own.
        if (parseSessionOption(i, argc, argv, options, error)) {
            if (!error.empty())
                return report(kExitUsage, "plot: " + error);
        } else if (optionValue("--png", i, argc, argv, value, missing)) {
            if (missing || value.empty())
                return report(kExitUsage, "plot: --png needs a file name");
            request.pngPath = value;
        } else if (optionValue("--data", i, argc, argv, value, missing)) {
            if (missing || value.empty())
                return report(kExitUsage, "plot: --data needs a file name");
            request.dataPath = value;
        } else if (optionValue("--title", i, argc, argv, value, missing)) {
            // Unlike the file names, an empty title is accepted; it has the same effect as giving
            // none.
            if (missing)
                return report(kExitUsage, "plot: --title needs a text");
            request.title = printable(value);
        } else if (optionValue("--size", i, argc, argv, value, missing)) {
            if (missing || !parseSize(value, request.width, request.height))
                return report(kExitUsage, "plot: --size needs WIDTHxHEIGHT, from 160x100 to 8192x8192");
        } else if (optionValue("--length", i, argc, argv, value, missing)) {
            // Zero is refused here because it stands for "no length given" everywhere below.
            if (missing || !parseNumber(value, request.seconds) || request.seconds <= 0.0 || request.seconds > 600.0)
                return report(kExitUsage, "plot: --length needs a number of seconds (up to 600)");
        } else if (arg == "--impulse") {
            request.impulse = true;
        } else if (arg == "--db") {
            request.decibels = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not get here, as the size test lets it pass on to be taken as the
            // plug-in path.
            return report(kExitUsage, "plot: unknown option " + arg);
        } else if (pluginPath.empty()) {
            pluginPath = arg;
        } else {
            return report(kExitUsage, kUsage);
        }
    }
    // One output file is enough, so --data works without a picture.
    if (pluginPath.empty() || (request.pngPath.empty() && request.dataPath.empty()))
        return report(kExitUsage, kUsage);
    // Checked after the loop so that --db may come before --impulse.
    if (request.decibels && !request.impulse)
        return report(kExitUsage, "plot: --db goes with --impulse (the magnitude response is always in dB)");

    PluginSession session;
    std::string error;
    if (!session.open(pluginPath, options, error) || !session.configure(options, 44100.0, error))
        return report(kExitFailure, error);
    ImpulseOptions impulse;
    // The impulse goes into the connected inputs and is read from the connected outputs.
    impulse.inputs = options.connectedInputs < 0 ? session.inputs() : options.connectedInputs;
    impulse.outputs = options.connectedOutputs < 0 ? session.outputs() : options.connectedOutputs;
    impulse.seconds = request.seconds;
    const int measured = std::min(std::max(impulse.outputs, 1), session.outputs());
    // In doubles: seconds times a rate can pass the range of a 32-bit size_t.
    const double frames = std::ceil(request.seconds * session.sampleRate());
    // Must come before the measurement, which would otherwise have to hold all these samples.
    // Without --length the product is zero and the test passes.
    if (frames > (double)maxMeasuredFrames(measured)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "plot: --length %g s at %g Hz takes %.0f frames of %d output%s, more than a measurement may "
                      "keep (%zu samples: frames times outputs)",
                      request.seconds, session.sampleRate(), frames, measured, measured == 1 ? "" : "s",
                      kMaxMeasuredSamples);
        return report(kExitUsage, text);
    }
    ImpulseResponse response;
    session.start();
    const bool done = measureImpulseResponse(session, impulse, response, error);
    // Stops the session before looking at the result, so a failed measurement leaves it stopped
    // too.
    session.stop();
    if (!done)
        return report(kExitFailure, pluginPath + ": " + error);

    bool merged = false;
    const std::vector<std::string> labels = seriesLabels(response, merged);
    Plot plot;
    std::vector<double> x;
    std::vector<std::vector<double>> y;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g Hz", response.sampleRate);
    if (request.impulse) {
        impulsePlot(response, labels, request, plot, x, y);
        plot.note = std::string(request.decibels ? "impulse response, level, " : "impulse response, ") + rate;
    } else {
        magnitudePlot(response, labels, plot, x, y);
        plot.note = std::string("magnitude response, ") + rate;
    }
    plot.title = request.title.empty() ? defaultTitle(session, pluginPath) : request.title;

    if (!request.pngPath.empty()) {
        platform::Surface picture;
        if (!renderPlot(plot, request.width, request.height, picture))
            return report(kExitFailure, "plot: cannot make a picture of " + std::to_string(request.width) + "x" +
                                            std::to_string(request.height));
        if (!writePng(request.pngPath, picture, error))
            return report(kExitFailure, error);
    }
    if (!request.dataPath.empty()) {
        std::string columns = request.impulse ? "time_s" : "frequency_hz";
        const char* suffix = request.impulse ? (request.decibels ? "_db" : "") : "_db";
        for (size_t c = 0; c < y.size(); ++c)
            columns += merged ? std::string("\toutputs") + suffix : "\toutput" + std::to_string(c + 1) + suffix;
        std::vector<double> xs = x;
        // The file is always in seconds, as its column name says, while the picture may use
        // milliseconds. The unit text set by impulsePlot decides this, so the two strings must
        // stay identical.
        if (request.impulse && plot.x.unit == "time (ms)")
            for (double& v : xs)
                v /= 1000.0;
        const std::string heading = std::string("fxhost plot: ") + (request.impulse ? "impulse" : "magnitude") +
                                    " response of " + pluginPath + ", \"" + plot.title + "\", " + rate;
        if (!writeData(request.dataPath, heading, columns, xs, y, error))
            return report(kExitFailure, error);
    }
    std::printf("plot: %s response from %zu frames of an impulse at -20 dBFS into %d input%s, %zu output%s%s\n",
                request.impulse ? "impulse" : "magnitude", response.frames(), std::min(impulse.inputs, session.inputs()),
                std::min(impulse.inputs, session.inputs()) == 1 ? "" : "s", response.channels.size(),
                response.channels.size() == 1 ? "" : "s", merged ? " (all the same)" : "");
    return kExitOk;
}

} // namespace fxhost
