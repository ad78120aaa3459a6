/*
 * Drives a plug-in session with one impulse followed by silence, records each measured output, and
 * computes figures from that recording. The measurement comes first and fills the ImpulseResponse;
 * the other functions work on stored samples and do not touch the plug-in. A caller can pass the
 * count from significantFrames to magnitudeDb as its frame limit, which leaves a silent tail out
 * of the sum.
 */
#include "ImpulseResponse.h"

#include <algorithm>
#include <cmath>

namespace fxhost {

// Zero or negative outputs count as one, which avoids dividing by zero. Two outputs get 16777216 /
// 2 = 8388608 frames each.
size_t maxMeasuredFrames(int outputs)
{
    return kMaxMeasuredSamples / (size_t)std::max(outputs, 1);
}

bool measureImpulseResponse(PluginSession& session, const ImpulseOptions& options, ImpulseResponse& response,
                            std::string& error)
{
    if (!session.canProcess(false, error))
        return false;
    const int inputs = std::min(std::max(options.inputs, 0), session.inputs());
    const int outputs = std::min(std::max(options.outputs, 1), session.outputs());
    const double rate = session.sampleRate();
    const int block = session.blockSize();
    const bool fixed = options.seconds > 0.0;
    // Compared as doubles: a product past the range of size_t must not wrap.
    const double wanted = std::ceil((fixed ? options.seconds : options.maxSeconds) * rate);
    const size_t limit = maxMeasuredFrames(outputs);
    const size_t maxFrames = wanted > (double)limit ? limit : (size_t)wanted;
    const size_t quietFrames = (size_t)std::ceil(options.quietSeconds * rate);

    ChannelBuffers in, out;
    in.allocate(session.inputs(), block);
    out.allocate(session.outputs(), block);
    in.clear(block);
    response.sampleRate = rate;
    response.channels.assign((size_t)outputs, std::vector<float>());
    for (auto& channel : response.channels)
        channel.reserve(std::min(maxFrames, (size_t)(rate * 4)));

    const float scale = (float)(1.0 / kImpulseLevel);
    double peak = 0.0;
    size_t lastLoud = 0; // the latest frame above kQuietRatio of the peak so far
    size_t done = 0;
    while (done < maxFrames) {
        const int frames = (int)std::min<size_t>((size_t)block, maxFrames - done);
        // The input buffer is reused, so from the second block on this write takes the impulse out
        // again; without it every block would start with one.
        for (int c = 0; c < inputs; ++c)
            in.channel(c)[0] = done == 0 ? (float)kImpulseLevel : 0.0f;
        session.process(in.pointers(), out.pointers(), frames, false);
        for (int c = 0; c < outputs; ++c) {
            const float* samples = out.channel(c);
            std::vector<float>& channel = response.channels[(size_t)c];
            for (int i = 0; i < frames; ++i) {
                const float value = samples[i] * scale;
                const double size = std::fabs((double)value);
                // An infinite sample would make the peak infinite and everything after it quiet by
                // comparison, so the run ends here. The channels keep what was recorded before it.
                if (!std::isfinite(size)) {
                    error = "the plug-in's output " + std::to_string(c + 1) + " is not a number or infinite at frame " +
                            std::to_string(done + (size_t)i);
                    return false;
                }
                peak = std::max(peak, size);
                if (size > peak * kQuietRatio)
                    lastLoud = std::max(lastLoud, done + (size_t)i);
                channel.push_back(value);
            }
        }
        done += (size_t)frames;
        // Silence before the first sound does not end the run, so a plug-in with a long delay is
        // still caught. With 2 quiet seconds at 44100 Hz, a lone loud frame 0 and blocks of 512,
        // it ends after 173 blocks, at frame 88576, the first block end past 88200.
        if (!fixed && peak > 0.0 && done - lastLoud > quietFrames)
            break;
    }
    return true;
}

size_t significantFrames(const ImpulseResponse& response, double ratio)
{
    double peak = 0.0;
    for (const auto& channel : response.channels)
        for (float v : channel)
            peak = std::max(peak, std::fabs((double)v));
    if (peak <= 0.0)
        return 0;
    size_t last = 0;
    // Each channel is scanned backwards and only down to the count already found, so a later
    // channel can extend the result but not shorten it. A last loud sample at index 499 gives 500,
    // a count and not an index.
    for (const auto& channel : response.channels)
        for (size_t i = channel.size(); i > last; --i)
            if (std::fabs((double)channel[i - 1]) > peak * ratio) {
                last = i;
                break;
            }
    return last;
}

std::vector<double> magnitudeDb(const std::vector<float>& impulse, size_t frames, double sampleRate,
                                const std::vector<double>& frequencies)
{
    constexpr double kPi = 3.14159265358979323846;
    // The phasor is set afresh every run of frames, so its rounding never builds up.
    constexpr size_t kRun = 256;
    frames = std::min(frames, impulse.size());
    std::vector<double> result;
    result.reserve(frequencies.size());
    for (double frequency : frequencies) {
        const double omega = 2.0 * kPi * frequency / sampleRate;
        const double stepRe = std::cos(omega), stepIm = -std::sin(omega);
        double sumRe = 0.0, sumIm = 0.0;
        for (size_t start = 0; start < frames; start += kRun) {
            double re = std::cos(omega * (double)start), im = -std::sin(omega * (double)start);
            const size_t end = std::min(frames, start + kRun);
            for (size_t n = start; n < end; ++n) {
                const double h = impulse[n];
                sumRe += h * re;
                sumIm += h * im;
                // Turns the phasor by one frame. The new real part waits in nextRe because the
                // imaginary part still needs the old one.
                const double nextRe = re * stepRe - im * stepIm;
                im = re * stepIm + im * stepRe;
                re = nextRe;
            }
        }
        const double power = sumRe * sumRe + sumIm * sumIm;
        // The sum is a squared magnitude, hence 10 and not 20 times the logarithm. An impulse of
        // the single sample 1.0 gives power 1 and so 0 dB at every frequency.
        result.push_back(power > 0.0 ? 10.0 * std::log10(power) : -HUGE_VAL);
    }
    return result;
}

} // namespace fxhost
