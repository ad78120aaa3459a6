#include "EqBiquad.h"

#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
// Above about half the sample rate these designs put their poles outside the
// unit circle, so a corner that would land there (a high corner at a low
// sample rate) is held just below it. At 32 kHz and above no design reaches it.
constexpr double kHighestOmega = 0.98 * 3.14159265358979323846;

} // namespace

float EqBiquad::frequencyHz(EqBandType type, float p)
{
    const float p2 = p * p;
    switch (type) {
    case kPeak: return 270.0f + 7930.0f * p2;
    case kLowShelf: return 33.0f + 297.0f * p2;
    case kHighShelf: return 3300.0f + 11700.0f * p2;
    }
    return 0.0f;
}

void EqBiquad::design(EqBandType type, float p, float fs, float q, float g)
{
    const double qq = quality(q);
    const float A = (float)std::pow(10.0, (g - 0.5) * 48.0 * 0.025);
    double omega = frequencyHz(type, p) * (double)kTwoPi / fs;
    if (omega > kHighestOmega)
        omega = kHighestOmega;
    const float sn = (float)std::sin(omega);
    const float cs = (float)std::cos(omega);
    const float alpha = (float)(sn / (2.0 * qq));
    const float beta = (float)(std::sqrt((double)A) / qq);

    // The raw coefficients are summed in double and rounded once, when stored.
    const double a = A, s = sn, c = cs, bs = (double)beta * s;
    double rb0, rb1, rb2, ra0, ra1, ra2;
    switch (type) {
    case kPeak:
        rb0 = 1.0 + alpha * a;
        rb1 = -2.0 * c;
        rb2 = 1.0 - alpha * a;
        ra0 = 1.0 + alpha / a;
        ra1 = -2.0 * c;
        ra2 = 1.0 - alpha / a;
        break;
    case kLowShelf:
        rb0 = a * ((a + 1.0) - (a - 1.0) * c + bs);
        rb1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
        rb2 = a * ((a + 1.0) - (a - 1.0) * c - bs);
        ra0 = (a + 1.0) + (a - 1.0) * c + bs;
        ra1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
        ra2 = (a + 1.0) + (a - 1.0) * c - bs;
        break;
    case kHighShelf:
    default:
        rb0 = a * ((a + 1.0) + (a - 1.0) * c + bs);
        rb1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
        rb2 = a * ((a + 1.0) + (a - 1.0) * c - bs);
        ra0 = (a + 1.0) - (a - 1.0) * c + bs;
        ra1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
        ra2 = (a + 1.0) - (a - 1.0) * c - bs;
        break;
    }
    // Mixed with the previous design, a set can be unstable: readers check the count.
    const unsigned count = writes.load(std::memory_order_relaxed);
    writes.store(count + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    b0 = (float)(rb0 / ra0);
    b1 = (float)(rb1 / ra0);
    b2 = (float)(rb2 / ra0);
    a1 = (float)(ra1 / ra0);
    a2 = (float)(ra2 / ra0);
    writes.store(count + 2, std::memory_order_release);
}

bool EqBiquad::readCoefficients(EqCoefficients& into) const
{
    const unsigned before = writes.load(std::memory_order_acquire);
    const EqCoefficients read = {b0, b1, b2, a1, a2};
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1) || writes.load(std::memory_order_relaxed) != before)
        return false;
    into = read;
    return true;
}

void EqBiquad::clearState()
{
    y1 = 0.0f;
    y2 = 0.0f;
    x1 = 0.0f;
    x2 = 0.0f;
}
