#include "FilterBank.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include <immintrin.h>

#include "platform/Processor.h"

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

// Band after band over the whole block, each band's recursion (offset add,
// multiply by a1, two subtractions: about 12 cycles a sample) would run three
// times in a row. In lanes the bands run skewed instead: in pass t lane s takes
// frame t - s * kLaneSkew, whose input lane s - 1 produced kLaneSkew passes
// earlier. Every filter still sees the same inputs in the same order, so the
// output is the same sample for sample, while a pass costs one recursion.
// Two passes of skew leave room for the lane-to-lane path (shuffles, input
// add, then the whole sum: about 20 cycles) without it becoming the chain.
constexpr int kLaneSkew = 2;

// The lanes' values of one block, gathered from the filters and given back.
// Lane s of channel c is at index c * kChannelLanes + s; unused lanes stay zero.
template <int kChannelLanes>
struct LaneValues {
    static constexpr int kLanes = FilterBank::kNumChannels * kChannelLanes;
    alignas(32) float b0[kLanes] = {}, b1[kLanes] = {}, b2[kLanes] = {}, a1[kLanes] = {}, a2[kLanes] = {};
    alignas(32) float x1[kLanes] = {}, x2[kLanes] = {}, y1[kLanes] = {}, y2[kLanes] = {};

    LaneValues(const Stages& stages, int count)
    {
        for (int c = 0; c < FilterBank::kNumChannels; ++c)
            for (int s = 0; s < count; ++s) {
                const EqCoefficients& k = *stages.coefficients[c][s];
                const EqBiquad& f = *stages.filters[c][s];
                const int i = c * kChannelLanes + s;
                b0[i] = k.b0;
                b1[i] = k.b1;
                b2[i] = k.b2;
                a1[i] = k.a1;
                a2[i] = k.a2;
                x1[i] = f.x1;
                x2[i] = f.x2;
                y1[i] = f.y1;
                y2[i] = f.y2;
            }
    }

    void storeState(const Stages& stages, int count) const
    {
        for (int c = 0; c < FilterBank::kNumChannels; ++c)
            for (int s = 0; s < count; ++s) {
                EqBiquad& f = *stages.filters[c][s];
                const int i = c * kChannelLanes + s;
                f.x1 = x1[i];
                f.x2 = x2[i];
                f.y1 = y1[i];
                f.y2 = y2[i];
            }
    }

    // Lanes that work in pass t of a block of `frames`: lane s while its frame t - s * kLaneSkew is in it.
    void activeBits(int32_t* bits, int t, int frames, int count) const
    {
        for (int c = 0; c < FilterBank::kNumChannels; ++c)
            for (int s = 0; s < kChannelLanes; ++s) {
                const int f = t - s * kLaneSkew;
                bits[c * kChannelLanes + s] = s < count && f >= 0 && f < frames ? -1 : 0;
            }
    }
};

// Each lane through its filter, exactly what Section::tick does; the new input
// and output go into the slots of the older ones (the steady loop alternates
// the slots' roles instead of copying: values then stay in registers). V is a
// vector of floats, e the offset in every lane; the operators act lane by lane.
// Vectors go by reference: wider ones than the build's own have no calling
// convention outside the AVX function this is inlined into.
template <class V>
__attribute__((always_inline)) inline void tickLanes(V& y, const V& x, const V& e, const V& newerX, V& olderX,
                                                     const V& newerY, V& olderY, const V& b0, const V& b1,
                                                     const V& b2, const V& a1, const V& a2)
{
    const V xe = x + e;
    y = b0 * xe + b1 * newerX;
    y = y + b2 * olderX;
    y = y - a1 * newerY;
    y = y - a2 * olderY;
    olderX = xe;
    olderY = y + e;
}

// Four lanes per channel, a register each (SSE2, every target). Lanes 0 and 1
// of both channels travel to the next lanes in one register.
struct SseLanes {
    struct Pair {
        __m128 l, r;
    };
    using Carried = __m128;
    using Values = LaneValues<4>;
    __m128 b0[2], b1[2], b2[2], a1[2], a2[2], x1[2], x2[2], y1[2], y2[2];

    explicit SseLanes(const Values& v)
    {
        for (int c = 0; c < 2; ++c) {
            b0[c] = _mm_load_ps(v.b0 + 4 * c);
            b1[c] = _mm_load_ps(v.b1 + 4 * c);
            b2[c] = _mm_load_ps(v.b2 + 4 * c);
            a1[c] = _mm_load_ps(v.a1 + 4 * c);
            a2[c] = _mm_load_ps(v.a2 + 4 * c);
            x1[c] = _mm_load_ps(v.x1 + 4 * c);
            x2[c] = _mm_load_ps(v.x2 + 4 * c);
            y1[c] = _mm_load_ps(v.y1 + 4 * c);
            y2[c] = _mm_load_ps(v.y2 + 4 * c);
        }
    }
    void store(Values& v) const
    {
        for (int c = 0; c < 2; ++c) {
            _mm_store_ps(v.x1 + 4 * c, x1[c]);
            _mm_store_ps(v.x2 + 4 * c, x2[c]);
            _mm_store_ps(v.y1 + 4 * c, y1[c]);
            _mm_store_ps(v.y2 + 4 * c, y2[c]);
        }
    }
    static __m128 select(__m128 mask, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
    // The new samples in lane 0, lanes 0 and 1 of the pass before last moved up one lane.
    template <int kStages>
    static void inputs(float left, float right, const __m128& carriedBefore, Pair& x)
    {
        x = {_mm_set_ss(left), _mm_set_ss(right)};
        if (kStages > 1) {
            x.l = _mm_move_ss(_mm_shuffle_ps(carriedBefore, carriedBefore, _MM_SHUFFLE(1, 1, 0, 0)), x.l);
            x.r = _mm_move_ss(_mm_shuffle_ps(carriedBefore, carriedBefore, _MM_SHUFFLE(3, 3, 2, 2)), x.r);
        }
    }
    static void carry(const Pair& y, __m128& carried) { carried = _mm_shuffle_ps(y.l, y.r, _MM_SHUFFLE(1, 0, 1, 0)); }
    template <int kLane>
    static void output(const Pair& y, float& left, float& right)
    {
        left = _mm_cvtss_f32(_mm_shuffle_ps(y.l, y.l, _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
        right = _mm_cvtss_f32(_mm_shuffle_ps(y.r, y.r, _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
    }
    // With the newer slots as the state's own (or, swapped, the older ones).
    template <bool swapped>
    void tickInto(const Pair& x, Pair& y)
    {
        const __m128 e = _mm_set1_ps(kDenormalOffset);
        for (int c = 0; c < 2; ++c)
            tickLanes(c ? y.r : y.l, c ? x.r : x.l, e, swapped ? x2[c] : x1[c], swapped ? x1[c] : x2[c],
                      swapped ? y2[c] : y1[c], swapped ? y1[c] : y2[c], b0[c], b1[c], b2[c], a1[c], a2[c]);
    }
    // The same with the state in its own slots; lanes outside `active` keep their state.
    void tick(const Pair& x, const int32_t* activeBits, Pair& y)
    {
        const __m128 e = _mm_set1_ps(kDenormalOffset);
        for (int c = 0; c < 2; ++c) {
            const __m128 active = _mm_loadu_ps(reinterpret_cast<const float*>(activeBits + 4 * c));
            __m128 newX = x2[c], newY = y2[c];
            tickLanes(c ? y.r : y.l, c ? x.r : x.l, e, x1[c], newX, y1[c], newY, b0[c], b1[c], b2[c], a1[c], a2[c]);
            x2[c] = select(active, x1[c], x2[c]);
            x1[c] = select(active, newX, x1[c]);
            y2[c] = select(active, y1[c], y2[c]);
            y1[c] = select(active, newY, y1[c]);
        }
    }
};

// Both channels in one register of eight lanes: the left filters in the lower
// four, the right ones in the upper four, each lane doing what the SSE lane
// does. Written with the compiler's vector types, so that it takes the
// instructions of the AVX function it is inlined into.
struct AvxLanes {
    typedef float Vector __attribute__((vector_size(32)));
    typedef int32_t Mask __attribute__((vector_size(32)));
    using Pair = Vector;
    using Carried = Vector;
    using Values = LaneValues<4>;
    struct Coefficients {
        Vector b0, b1, b2, a1, a2;
    };
    Coefficients coefficients;
    Vector x1, x2, y1, y2;

    static void load(Vector& v, const float* from) { std::memcpy(&v, from, sizeof v); }
    explicit AvxLanes(const Values& v)
    {
        load(coefficients.b0, v.b0);
        load(coefficients.b1, v.b1);
        load(coefficients.b2, v.b2);
        load(coefficients.a1, v.a1);
        load(coefficients.a2, v.a2);
        load(x1, v.x1);
        load(x2, v.x2);
        load(y1, v.y1);
        load(y2, v.y2);
    }
    void store(Values& v) const
    {
        std::memcpy(v.x1, &x1, sizeof x1);
        std::memcpy(v.x2, &x2, sizeof x2);
        std::memcpy(v.y1, &y1, sizeof y1);
        std::memcpy(v.y2, &y2, sizeof y2);
    }
    // b = a where the mask is set.
    static void select(const Mask& mask, const Vector& a, Vector& b)
    {
        b = (Vector)(((Mask)a & mask) | ((Mask)b & ~mask));
    }
    template <int kStages>
    static void inputs(float left, float right, const Vector& carriedBefore, Vector& x)
    {
        const Vector fresh = {left, 0.0f, 0.0f, 0.0f, right, 0.0f, 0.0f, 0.0f};
        x = kStages > 1 ? __builtin_shuffle(carriedBefore, fresh, (Mask){8, 0, 1, 1, 12, 4, 5, 5}) : fresh;
    }
    static void carry(const Vector& y, Vector& carried) { carried = y; }
    template <int kLane>
    static void output(const Vector& y, float& left, float& right)
    {
        left = y[kLane];
        right = y[4 + kLane];
    }
    // The five coefficients come from memory in every pass, through a pointer the
    // compiler cannot see through: with eight vector registers (32-bit x86) the
    // state then stays in registers instead of going round through the stack,
    // and with sixteen it costs nothing.
    const Coefficients* coefficientsInMemory() const
    {
        const Coefficients* c = &coefficients;
        __asm__("" : "+r"(c));
        return c;
    }
    template <bool swapped>
    void tickInto(const Vector& x, Vector& y)
    {
        const Vector e = Vector{} + kDenormalOffset;
        const Coefficients* c = coefficientsInMemory();
        if (swapped)
            tickLanes(y, x, e, x2, x1, y2, y1, c->b0, c->b1, c->b2, c->a1, c->a2);
        else
            tickLanes(y, x, e, x1, x2, y1, y2, c->b0, c->b1, c->b2, c->a1, c->a2);
    }
    void tick(const Vector& x, const int32_t* activeBits, Vector& y)
    {
        Mask active;
        std::memcpy(&active, activeBits, sizeof active);
        Vector newX = x2, newY = y2;
        const Coefficients& c = coefficients;
        tickLanes(y, x, Vector{} + kDenormalOffset, x1, newX, y1, newY, c.b0, c.b1, c.b2, c.a1, c.a2);
        // Each select writes its last operand: the older slots first, from the newer ones.
        select(active, x1, x2);
        select(active, newX, x1);
        select(active, y1, y2);
        select(active, newY, y1);
    }
};

// The skewed schedule over a block, for either kind of lanes.
template <int kStages, class Lanes>
__attribute__((always_inline)) inline void runStagesIn(const Stages& stages, float* left, float* right, int frames)
{
    static_assert(kStages >= 1 && kStages <= 3, "lanes 0 and 1 of each channel feed the next lanes");
    typename Lanes::Values values(stages, kStages);
    Lanes lanes(values);
    constexpr int kLast = kStages - 1;
    constexpr int kSkew = kLast * kLaneSkew; // passes between a frame's entry and its exit
    const int passes = frames + kSkew;
    // Lanes 0 and 1 of each channel, of the last two passes.
    typename Lanes::Carried carried{}, carriedBefore{};
    typename Lanes::Pair x{}, y{};

    // With the state in its own slots, and lane s working only while its frame
    // t - s * kLaneSkew is in the block: for filling, draining and an odd pass.
    auto pass = [&](int t) {
        alignas(32) int32_t bits[Lanes::Values::kLanes];
        values.activeBits(bits, t, frames, kStages);
        const bool entering = t < frames;
        Lanes::template inputs<kStages>(entering ? left[t] : 0.0f, entering ? right[t] : 0.0f, carriedBefore, x);
        lanes.tick(x, bits, y);
        carriedBefore = carried;
        Lanes::carry(y, carried);
        const int f = t - kSkew;
        if (f >= 0 && f < frames)
            Lanes::template output<kLast>(y, left[f], right[f]);
    };

    int t = 0;
    for (; t < kSkew; ++t)
        pass(t);
    if ((frames - t) % 2 != 0)
        pass(t++);
    // Steady passes in pairs: the first writes into the older slots, the second
    // back into the newer ones, so the slots end where they started.
    for (; t < frames; t += 2) {
        Lanes::template inputs<kStages>(left[t], right[t], carriedBefore, x);
        lanes.template tickInto<false>(x, y);
        Lanes::carry(y, carriedBefore);
        Lanes::template output<kLast>(y, left[t - kSkew], right[t - kSkew]);
        std::swap(carried, carriedBefore);

        Lanes::template inputs<kStages>(left[t + 1], right[t + 1], carriedBefore, x);
        lanes.template tickInto<true>(x, y);
        Lanes::carry(y, carriedBefore);
        Lanes::template output<kLast>(y, left[t + 1 - kSkew], right[t + 1 - kSkew]);
        std::swap(carried, carriedBefore);
    }
    for (; t < passes; ++t)
        pass(t);
    lanes.store(values);
    values.storeState(stages, kStages);
}

template <int kStages>
void runStages(const Stages& stages, float* left, float* right, int frames)
{
    runStagesIn<kStages, SseLanes>(stages, left, right, frames);
}

template <int kStages>
__attribute__((target("avx"))) void runStagesAvx(const Stages& stages, float* left, float* right, int frames)
{
    runStagesIn<kStages, AvxLanes>(stages, left, right, frames);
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

FilterBank::Lanes FilterBank::widestLanes()
{
    static const Lanes widest = processorHasAvx() ? Lanes::kAvx : Lanes::kSse; // asked at construction
    return widest;
}

FilterBank::FilterBank(Lanes lanes)
    : lanes(lanes), inUse(), bandOn{false, false, false}, designRate(44100.0f), scratchLeft(nullptr),
      scratchRight(nullptr), scratchFrames(0)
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
        const bool avx = lanes == Lanes::kAvx;
        switch (stages.count) {
        case 1: (avx ? runStagesAvx<1> : runStages<1>)(stages, left, right, frames); break;
        case 2: (avx ? runStagesAvx<2> : runStages<2>)(stages, left, right, frames); break;
        case 3: (avx ? runStagesAvx<3> : runStages<3>)(stages, left, right, frames); break;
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
