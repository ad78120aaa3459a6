#include "FilterBank.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <xmmintrin.h>

namespace {

// The filters of the bands that are on, in band order, with the coefficients
// the audio thread uses for them in this block.
struct Stages {
    int count;
    EqBiquad* filters[FilterBank::kNumChannels][FilterBank::kNumBands];
    const EqCoefficients* coefficients[FilterBank::kNumChannels][FilterBank::kNumBands];
};

// The audio thread's copy of one filter for the length of a block.
struct Section {
    float b0, b1, b2, a1, a2, x1, x2, y1, y2;

    void load(const EqCoefficients& c, const EqBiquad& f)
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
        x1 = f.x1;
        x2 = f.x2;
        y1 = f.y1;
        y2 = f.y2;
    }

    void storeState(EqBiquad& f) const
    {
        f.x1 = x1;
        f.x2 = x2;
        f.y1 = y1;
        f.y2 = y2;
    }

    float tick(float x)
    {
        const float xe = x + kDenormalOffset;
        const float y = b0 * xe + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = xe;
        y2 = y1;
        y1 = y + kDenormalOffset;
        return y;
    }
};

// One channel's filters side by side, lane s holding the filter of stage s
// (the s-th band that is on) and doing exactly what Section::tick does. Unused
// lanes have zero coefficients and are never stored back.
struct ChannelLanes {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2;

    void load(const EqCoefficients* const* coefficients, EqBiquad* const* stages, int count)
    {
        alignas(16) float v[9][4] = {};
        for (int s = 0; s < count; ++s) {
            const EqCoefficients& c = *coefficients[s];
            const EqBiquad& f = *stages[s];
            v[0][s] = c.b0;
            v[1][s] = c.b1;
            v[2][s] = c.b2;
            v[3][s] = c.a1;
            v[4][s] = c.a2;
            v[5][s] = f.x1;
            v[6][s] = f.x2;
            v[7][s] = f.y1;
            v[8][s] = f.y2;
        }
        b0 = _mm_load_ps(v[0]);
        b1 = _mm_load_ps(v[1]);
        b2 = _mm_load_ps(v[2]);
        a1 = _mm_load_ps(v[3]);
        a2 = _mm_load_ps(v[4]);
        x1 = _mm_load_ps(v[5]);
        x2 = _mm_load_ps(v[6]);
        y1 = _mm_load_ps(v[7]);
        y2 = _mm_load_ps(v[8]);
    }

    void storeState(EqBiquad* const* stages, int count) const
    {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], x1);
        _mm_store_ps(v[1], x2);
        _mm_store_ps(v[2], y1);
        _mm_store_ps(v[3], y2);
        for (int s = 0; s < count; ++s) {
            EqBiquad& f = *stages[s];
            f.x1 = v[0][s];
            f.x2 = v[1][s];
            f.y1 = v[2][s];
            f.y2 = v[3][s];
        }
    }

    // Every lane through its filter, the new input and output going into the
    // slots of the older ones (the steady loop alternates the slots' roles
    // instead of copying: values then stay in registers).
    __m128 tickInto(__m128 x, __m128 newerX, __m128& olderX, __m128 newerY, __m128& olderY) const
    {
        const __m128 e = _mm_set1_ps(kDenormalOffset);
        const __m128 xe = _mm_add_ps(x, e);
        __m128 y = _mm_add_ps(_mm_mul_ps(b0, xe), _mm_mul_ps(b1, newerX));
        y = _mm_add_ps(y, _mm_mul_ps(b2, olderX));
        y = _mm_sub_ps(y, _mm_mul_ps(a1, newerY));
        y = _mm_sub_ps(y, _mm_mul_ps(a2, olderY));
        olderX = xe;
        olderY = _mm_add_ps(y, e);
        return y;
    }

    // The same with the state in its own slots; lanes outside `active` keep their state.
    __m128 tick(__m128 x, __m128 active)
    {
        __m128 newX = x2, newY = y2;
        const __m128 y = tickInto(x, x1, newX, y1, newY);
        x2 = select(active, x1, x2);
        x1 = select(active, newX, x1);
        y2 = select(active, y1, y2);
        y1 = select(active, newY, y1);
        return y;
    }

    static __m128 select(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
};

// Band after band over the whole block, each band's recursion (offset add,
// multiply by a1, two subtractions: about 12 cycles a sample) would run three
// times in a row. In lanes the bands run skewed instead: in pass t lane s takes
// frame t - s * kLaneSkew, whose input lane s - 1 produced kLaneSkew passes
// earlier. Every filter still sees the same inputs in the same order, so the
// output is the same sample for sample, while a pass costs one recursion.
// Two passes of skew leave room for the lane-to-lane path (shuffles, input
// add, then the whole sum: about 20 cycles) without it becoming the chain.
constexpr int kLaneSkew = 2;

template <int kLane>
float lane(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
}

template <int kStages>
void runStages(const Stages& stages, float* left, float* right, int frames)
{
    static_assert(kStages >= 1 && kStages <= 3, "lanes 0 and 1 of each channel feed the next lanes");
    ChannelLanes l, r;
    l.load(stages.coefficients[0], stages.filters[0], kStages);
    r.load(stages.coefficients[1], stages.filters[1], kStages);
    constexpr int kLast = kStages - 1;
    constexpr int kSkew = kLast * kLaneSkew; // passes between a frame's entry and its exit
    const int passes = frames + kSkew;
    // Lanes 0 and 1 of the left and then the right channel, of the last two
    // passes: one register each serves both channels.
    __m128 carried = _mm_setzero_ps(), carriedBefore = _mm_setzero_ps();

    // The inputs of a pass: the new samples in lane 0, lanes 0 and 1 of the
    // pass before last moved up one lane.
    auto inputs = [&](float inLeft, float inRight, __m128& xl, __m128& xr) {
        xl = _mm_set_ss(inLeft);
        xr = _mm_set_ss(inRight);
        if (kStages > 1) {
            xl = _mm_move_ss(_mm_shuffle_ps(carriedBefore, carriedBefore, _MM_SHUFFLE(1, 1, 0, 0)), xl);
            xr = _mm_move_ss(_mm_shuffle_ps(carriedBefore, carriedBefore, _MM_SHUFFLE(3, 3, 2, 2)), xr);
        }
    };
    auto carry = [&](__m128 yl, __m128 yr) { return _mm_shuffle_ps(yl, yr, _MM_SHUFFLE(1, 0, 1, 0)); };

    // With the state in its own slots, and lane s working only while its frame
    // t - s * kLaneSkew is in the block: for filling, draining and an odd pass.
    auto pass = [&](int t) {
        alignas(16) int32_t bits[4];
        for (int s = 0; s < 4; ++s) {
            const int f = t - s * kLaneSkew;
            bits[s] = s < kStages && f >= 0 && f < frames ? -1 : 0;
        }
        const __m128 active = _mm_load_ps(reinterpret_cast<const float*>(bits));
        const bool entering = t < frames;
        __m128 xl, xr;
        inputs(entering ? left[t] : 0.0f, entering ? right[t] : 0.0f, xl, xr);
        const __m128 yl = l.tick(xl, active), yr = r.tick(xr, active);
        carriedBefore = carried;
        carried = carry(yl, yr);
        const int f = t - kSkew;
        if (f >= 0 && f < frames) {
            left[f] = lane<kLast>(yl);
            right[f] = lane<kLast>(yr);
        }
    };

    int t = 0;
    for (; t < kSkew; ++t)
        pass(t);
    if ((frames - t) % 2 != 0)
        pass(t++);
    // Steady passes in pairs: the first writes into the older slots, the second
    // back into the newer ones, so the slots end where they started.
    for (; t < frames; t += 2) {
        __m128 xl, xr;
        inputs(left[t], right[t], xl, xr);
        __m128 yl = l.tickInto(xl, l.x1, l.x2, l.y1, l.y2);
        __m128 yr = r.tickInto(xr, r.x1, r.x2, r.y1, r.y2);
        carriedBefore = carry(yl, yr);
        left[t - kSkew] = lane<kLast>(yl);
        right[t - kSkew] = lane<kLast>(yr);
        std::swap(carried, carriedBefore);

        inputs(left[t + 1], right[t + 1], xl, xr);
        yl = l.tickInto(xl, l.x2, l.x1, l.y2, l.y1);
        yr = r.tickInto(xr, r.x2, r.x1, r.y2, r.y1);
        carriedBefore = carry(yl, yr);
        left[t + 1 - kSkew] = lane<kLast>(yl);
        right[t + 1 - kSkew] = lane<kLast>(yr);
        std::swap(carried, carriedBefore);
    }
    for (; t < passes; ++t)
        pass(t);
    l.storeState(stages.filters[0], kStages);
    r.storeState(stages.filters[1], kStages);
}

// Both channels in one buffer (a host may hand the same array twice): each
// sample then passes each band's left and then right filter, as defined.
void runShared(const Stages& stages, float* samples, int frames)
{
    for (int s = 0; s < stages.count; ++s) {
        Section l, r;
        l.load(*stages.coefficients[0][s], *stages.filters[0][s]);
        r.load(*stages.coefficients[1][s], *stages.filters[1][s]);
        for (int i = 0; i < frames; ++i)
            samples[i] = r.tick(l.tick(samples[i]));
        l.storeState(*stages.filters[0][s]);
        r.storeState(*stages.filters[1][s]);
    }
}

// A recursion that has taken in a non-finite sample (or overflowed) stays
// non-finite for good; from zero it sounds again with the next clean input.
// A finite state is left exactly as it is.
void restartIfNotFinite(EqBiquad& f)
{
    if (!std::isfinite((float)f.x1) || !std::isfinite((float)f.x2) || !std::isfinite((float)f.y1) ||
        !std::isfinite((float)f.y2))
        f.clearState();
}

} // namespace

FilterBank::FilterBank()
    : inUse(), bandOn{false, false, false}, designRate(44100.0f), scratchLeft(nullptr), scratchRight(nullptr),
      scratchFrames(0)
{
    // So that an accumulating process works before the host gives a block size.
    setScratchSize(kInitialScratchFrames);
}

FilterBank::~FilterBank()
{
    delete[] scratchLeft;
    delete[] scratchRight;
}

void FilterBank::setDesignRate(float rate)
{
    if (std::isfinite(rate) && rate > 0.0f)
        designRate = rate;
}

void FilterBank::design(Band band, float frequency, float q, float gain)
{
    for (auto& channel : filters)
        channel[band].design(typeOf(band), frequency, designRate, q, gain);
}

void FilterBank::switchBand(Band band, float value)
{
    const bool on = value > 0.5f;
    if (on)
        for (auto& channel : filters)
            channel[band].clearState();
    bandOn[band] = on; // after the reset: a block that sees the band on sees it reset
    for (auto& channel : filters)
        channel[band].enabled = on;
}

bool FilterBank::setScratchSize(int frames)
{
    if (frames <= 0 || (size_t)frames > SIZE_MAX / sizeof(float))
        return false;
    float* left = new (std::nothrow) float[frames];
    float* right = left ? new (std::nothrow) float[frames] : nullptr;
    if (!right) {
        delete[] left;
        return false;
    }
    delete[] scratchLeft;
    delete[] scratchRight;
    scratchLeft = left;
    scratchRight = right;
    scratchFrames = frames;
    return true;
}

void FilterBank::filterInPlace(float* left, float* right, int frames)
{
    Stages stages;
    stages.count = 0;
    for (int band = 0; band < kNumBands; ++band) {
        if (!bandOn[band].load())
            continue;
        for (int channel = 0; channel < kNumChannels; ++channel) {
            EqBiquad& filter = filters[channel][band];
            filter.readCoefficients(inUse[channel][band]); // keeps the last set while a design is written
            stages.filters[channel][stages.count] = &filter;
            stages.coefficients[channel][stages.count] = &inUse[channel][band];
        }
        ++stages.count;
    }
    if (left == right) {
        runShared(stages, left, frames);
    } else {
        switch (stages.count) {
        case 1: runStages<1>(stages, left, right, frames); break;
        case 2: runStages<2>(stages, left, right, frames); break;
        case 3: runStages<3>(stages, left, right, frames); break;
        default: break;
        }
    }
    // Once a block, not per sample: a bad block is heard, the ones after it are clean.
    for (int s = 0; s < stages.count; ++s)
        for (int channel = 0; channel < kNumChannels; ++channel)
            restartIfNotFinite(*stages.filters[channel][s]);
}

void FilterBank::processReplacing(const float* const* inputs, float* const* outputs, int frames)
{
    if (frames <= 0)
        return;
    for (int c = 0; c < kNumChannels; ++c)
        if (outputs[c] != inputs[c])
            std::memmove(outputs[c], inputs[c], sizeof(float) * (size_t)frames);
    filterInPlace(outputs[0], outputs[1], frames);
}

void FilterBank::process(const float* const* inputs, float* const* outputs, int frames)
{
    // Without scratch room (its allocation failed) nothing is added.
    for (int done = 0; done < frames && scratchFrames > 0;) {
        const int n = frames - done < scratchFrames ? frames - done : scratchFrames;
        std::memcpy(scratchLeft, inputs[0] + done, sizeof(float) * (size_t)n);
        std::memcpy(scratchRight, inputs[1] + done, sizeof(float) * (size_t)n);
        filterInPlace(scratchLeft, scratchRight, n);
        float* outLeft = outputs[0] + done;
        float* outRight = outputs[1] + done;
        for (int i = 0; i < n; ++i) {
            outLeft[i] += scratchLeft[i];
            outRight[i] += scratchRight[i];
        }
        done += n;
    }
}
