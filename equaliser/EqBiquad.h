// One second-order section of the equaliser: its coefficients, its state and
// the three band designs. The audio thread works on a register copy of it
// (FilterBank); the editor's response display reads it.
#pragma once

#include <atomic>

#include "shell/SharedValue.h"

enum EqBandType { kPeak = 0, kLowShelf = 1, kHighShelf = 2 };

// Added to every input and output kept as state, so that a decaying signal
// settles near this value instead of sinking into denormal numbers.
constexpr float kDenormalOffset = 1e-20f;

struct EqCoefficients {
    float b0, b1, b2, a1, a2;
};

struct EqBiquad {
    SharedValue<bool> enabled;          // mirrors the bank's band switch, for the response display
    SharedValue<float> b0, b1, b2;      // feed-forward, divided by a0
    SharedValue<float> a1, a2;          // feedback, divided by a0
    SharedValue<float> y1, y2;          // previous output plus offset, and the one before
    SharedValue<float> x1, x2;          // previous input plus offset, and the one before

    // Recomputes the coefficients from normalised frequency p, Q q and gain g
    // (each 0 ... 1) for sample rate fs; the state is kept.
    void design(EqBandType type, float p, float fs, float q, float g);
    void clearState();

    // The five coefficients of one design, never a mix of two: false (and
    // `into` untouched) when a design was being written meanwhile. Never waits.
    bool readCoefficients(EqCoefficients& into) const;

    // The unit values behind the normalised ones (also what the displays show).
    static float frequencyHz(EqBandType type, float p);
    static float quality(float q) { return 0.3f + 0.7f * q; }
    static float gainDecibels(float g) { return 48.0f * (g - 0.5f); }

private:
    // Odd while design() writes the coefficients.
    std::atomic<unsigned> writes{0};
};
