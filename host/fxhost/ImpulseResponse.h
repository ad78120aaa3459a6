// A plug-in's impulse response, measured as a host would: an impulse into its
// inputs, silence after it, block after block, and what comes out; and the
// magnitude response computed from it.
#pragma once

#include <string>
#include <vector>

#include "PluginSession.h"

namespace fxhost {

// -20 dBFS: low enough that a clipper or a compressor at its usual settings
// stays linear, high enough to be far above any denormal guard.
constexpr double kImpulseLevel = 0.1;

struct ImpulseOptions {
    int inputs = 2;        // the impulse goes into the first `inputs` inputs at once
    int outputs = 2;       // the first `outputs` outputs are measured
    double seconds = 0.0;  // fixed length; 0: until the output has died away (or maxSeconds)
    double maxSeconds = 20.0;
    // "Died away": this long below kQuietRatio of the peak so far, once anything came out.
    double quietSeconds = 2.0;
};

constexpr double kQuietRatio = 1e-6; // -120 dB

// What one measurement may keep: frames times outputs measured (64 MB of samples).
// A measurement stops there.
constexpr size_t kMaxMeasuredSamples = size_t(1) << 24;
// The frames a measurement of `outputs` outputs may take.
size_t maxMeasuredFrames(int outputs);

struct ImpulseResponse {
    double sampleRate = 44100.0;
    // One per measured output, divided by the impulse level (so a plain wire reads 1.0).
    std::vector<std::vector<float>> channels;
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Runs the started session; false with a reason when the plug-in cannot process.
bool measureImpulseResponse(PluginSession& session, const ImpulseOptions& options, ImpulseResponse& response,
                            std::string& error);

// The frames up to the last one whose magnitude exceeds `ratio` times the peak of
// all channels (0 when every sample is 0).
size_t significantFrames(const ImpulseResponse& response, double ratio);

// |H(f)| in dB of one channel at each frequency (Hz): the response's discrete-time
// Fourier transform evaluated exactly there; -infinity where it is 0.
std::vector<double> magnitudeDb(const std::vector<float>& impulse, size_t frames, double sampleRate,
                                const std::vector<double>& frequencies);

} // namespace fxhost
