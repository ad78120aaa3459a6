// Magnitude responses for the equaliser tests: the cookbook designs worked out
// in double from the normalised values, and what a recorded impulse response says.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace response {

struct Coefficients {
    double b0, b1, b2, a1, a2;
};

enum Kind { kPeakBand, kLowShelfBand, kHighShelfBand };

inline double cornerHz(Kind kind, double p)
{
    switch (kind) {
    case kPeakBand: return 270.0 + 7930.0 * p * p;
    case kLowShelfBand: return 33.0 + 297.0 * p * p;
    default: return 3300.0 + 11700.0 * p * p;
    }
}

// The Audio EQ Cookbook peaking and shelving sections, gain 48 (g - 0.5) dB, Q 0.3 + 0.7 q.
inline Coefficients cookbook(Kind kind, double p, double q, double g, double fs)
{
    const double pi = 3.14159265358979323846;
    const double A = std::pow(10.0, 48.0 * (g - 0.5) / 40.0);
    const double Q = 0.3 + 0.7 * q;
    const double w = 2.0 * pi * cornerHz(kind, p) / fs;
    const double sn = std::sin(w), cs = std::cos(w), alpha = sn / (2.0 * Q), root = 2.0 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (kind == kPeakBand) {
        b0 = 1 + alpha * A; b1 = -2 * cs; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a1 = -2 * cs; a2 = 1 - alpha / A;
    } else if (kind == kLowShelfBand) {
        b0 = A * ((A + 1) - (A - 1) * cs + root); b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - root); a0 = (A + 1) + (A - 1) * cs + root;
        a1 = -2 * ((A - 1) + (A + 1) * cs);       a2 = (A + 1) + (A - 1) * cs - root;
    } else {
        b0 = A * ((A + 1) + (A - 1) * cs + root); b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - root); a0 = (A + 1) - (A - 1) * cs + root;
        a1 = 2 * ((A - 1) - (A + 1) * cs);        a2 = (A + 1) - (A - 1) * cs - root;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// At the angular frequency w (radians per sample).
inline double magnitudeDbAt(const Coefficients& c, double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

inline double magnitudeDb(const Coefficients& c, double hz, double fs)
{
    return magnitudeDbAt(c, 2.0 * 3.14159265358979323846 * hz / fs);
}

// Sections in series add their decibels.
inline double magnitudeDb(const std::vector<Coefficients>& chain, double hz, double fs)
{
    double sum = 0.0;
    for (const Coefficients& c : chain)
        sum += magnitudeDb(c, hz, fs);
    return sum;
}

// The response at one frequency of a system whose impulse response was recorded
// (long enough to have died away).
inline double measuredDb(const std::vector<float>& impulseResponse, double hz, double fs)
{
    const double w = 2.0 * 3.14159265358979323846 * hz / fs;
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += (double)impulseResponse[n] * std::polar(1.0, -w * (double)n);
    return 20.0 * std::log10(std::abs(sum));
}

} // namespace response
