#include "ChorusEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

void ChorusLfo::setFrequency(float hz)
{
    frequency.store(hz, std::memory_order_relaxed);
    // Without a rate there is no cycle to advance through.
    increment.store(sampleRate > 0.0f ? hz * kCycle / sampleRate : 0.0f, std::memory_order_relaxed);
}

ChorusEngine::ChorusEngine(float sampleRate)
{
    lfo_.sampleRate = sampleRate;
    const uint32_t capacity = (uint32_t)ringLengthFor(kLargestSizedRate) * sizeof(float);
    leftLine_.resize(capacity);
    rightLine_.resize(capacity);
    if (leftLine_.data() && rightLine_.data()) {
        leftLine_.fill(0);
        rightLine_.fill(0);
        activeLength_ = ringLengthFor(sampleRate);
        ringLength_.store(activeLength_, std::memory_order_relaxed);
    }
}

int32_t ChorusEngine::ringLengthFor(float sampleRate)
{
    float rate = sampleRate < kLargestSizedRate ? sampleRate : kLargestSizedRate;
    if (!(rate > 0.0f))
        rate = 0.0f;
    // 1 - trunc(rate * -40 * 0.001): 1765 at 44100 Hz.
    return 1 - (int32_t)std::trunc((double)(rate * -40.0f) * 0.001);
}

void ChorusEngine::fitSampleRate(float sampleRate)
{
    const int32_t length = ringLengthFor(sampleRate);
    if (length > ringLength() && ringLength() > 0)
        ringLength_.store(length, std::memory_order_relaxed);
}

bool ChorusEngine::takeRequests()
{
    const int32_t length = ringLength_.load(std::memory_order_relaxed);
    bool clear = clearPending_.load(std::memory_order_relaxed) && clearPending_.exchange(false);
    if (length != activeLength_) {
        activeLength_ = length; // longer: the write position lies inside it too
        clear = true;
    }
    if (clear) {
        std::fill_n(leftLine_.as<float>(), activeLength_, 0.0f);
        std::fill_n(rightLine_.as<float>(), activeLength_, 0.0f);
    }
    return activeLength_ >= 2;
}

namespace {

// Rises from 0 to depth over the first half cycle, falls back over the second.
// Local, so that the loop inlines it (a global function may be interposed in a shared library).
// Both sides are computed and one is selected: no branch, so loops over it vectorise.
inline float triangle(float phase, float depth)
{
    const float rising = phase * ChorusEngine::kSlope * depth;
    const float falling = depth - (phase - 1800.0f) * ChorusEngine::kSlope * depth;
    return phase < 1800.0f ? rising : falling;
}

} // namespace

float ChorusEngine::excursion(float phase, float depth)
{
    return triangle(phase, depth);
}

float ChorusEngine::excursionRatio() const
{
    const float depth = lfo_.depth.load(std::memory_order_relaxed);
    if (!(depth > 0.0f))
        return 0.0f;
    const float ratio = triangle(lfo_.phase, depth) / depth;
    return ratio < 0.0f ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
}

namespace {

// fmod(phase + 3600 - lag, 3600), in double precision: the sum is exact there for
// the phases the loop makes, so a lag of 0 gives back the phase itself. With the
// phase in 0 ... 3600 and the lag in 0 ... 3600 the sum lies in 0 ... 7200, where
// one exact subtraction does the wrap (7200 itself gives 3600 instead of 0, which
// has the same excursion). Branch-free, so that the loop over it vectorises.
inline float laggingPhase(float phase, float lag)
{
    const double cycle = ChorusLfo::kCycle;
    const double x = (double)phase + cycle - (double)lag;
    return (float)(x >= cycle ? x - cycle : x);
}

// The lag as laggingPhase needs it: 0 ... 3600 (the plug-in's offsets always are).
inline float lagInRange(float lag)
{
    if (lag >= 0.0f && lag <= ChorusLfo::kCycle)
        return lag;
    const float wrapped = std::fmod(lag, ChorusLfo::kCycle);
    return wrapped >= 0.0f ? wrapped : (wrapped < 0.0f ? wrapped + ChorusLfo::kCycle : 0.0f);
}

// Keeps every read inside the ring. At 44100 Hz the largest settings reach
// exactly h - 1, so within the parameter ranges nothing is changed there.
inline float limitDelay(float d, float longest)
{
    d = d < longest ? d : longest; // a NaN becomes the longest delay
    return d > -0.5f ? d : 0.0f;
}

// Frames per pass: the three passes below keep their values in these stack arrays.
constexpr int32_t kChunk = 64;

// For each phase, the delay d = e(phase) + offset as n = ceil(d) whole samples
// back and the weight m = 1 - (d - trunc(d)) of the newer of the two samples.
// Branch-free, so that it runs several frames per instruction.
inline void delayTaps(const float* phases, int32_t count, float depth, float offset, float longest, int32_t* n,
                      float* m)
{
    for (int32_t k = 0; k < count; ++k) {
        const float d = limitDelay(triangle(phases[k], depth) + offset, longest);
        const int32_t whole = (int32_t)d; // trunc; d is far below 2^31
        n[k] = whole + (d > (float)whole ? 1 : 0);
        m[k] = 1.0f - (d - (float)whole);
    }
}

// The line n samples back from w, interpolated towards the newer neighbour; for a
// whole delay (m = 1) the newer sample itself. With 0 <= n <= h - 1 both indexes stay
// in 0 ... h - 1: index 0 mirrors h - 1, so i and i + 1 never wrap.
inline float readLine(const float* line, int32_t w, int32_t h, int32_t n, float m)
{
    int32_t i = w - n;
    if (i == h - 1)
        i = 0;
    else if (i < 0)
        i += h - 1;
    return line[i] + (line[i + 1] - line[i]) * m;
}

} // namespace

// 1 for a subnormal (all eight exponent bits clear, not zero), else 0.
inline uint32_t subnormal(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7fffffffu) - 1u < 0x007fffffu ? 1u : 0u;
}

// v, unless it came round the loop from a subnormal (read) without getting
// smaller. Such a value has stopped decaying (the smallest subnormal times 0.6
// rounds back to itself) and would circulate for ever; it becomes zero.
inline float stuckToZero(float v, float read)
{
    uint32_t bits, readBits;
    std::memcpy(&bits, &v, sizeof bits);
    std::memcpy(&readBits, &read, sizeof readBits);
    const uint32_t magnitude = bits & 0x7fffffffu;
    const uint32_t readMagnitude = readBits & 0x7fffffffu;
    const bool stuck = magnitude < 0x00800000u && readMagnitude != 0 && magnitude >= readMagnitude;
    return stuck ? 0.0f : v;
}

// Zeroes the cells a chunk wrote (from `first` on, `count` of them, in the order
// the writes go round the ring) that hold a value which stopped decaying, each
// against the sample read for it. Every other cell, subnormals that still decay
// included, stays as written, so no read that is not subnormal changes. Only
// a chunk that read a subnormal can have written such a value.
inline void zeroStuck(float* line, int32_t first, int32_t count, int32_t h, const float* read)
{
    int32_t pos = first;
    for (int32_t k = 0; k < count;) {
        const int32_t run = std::min(count - k, h - pos);
        for (int32_t j = 0; j < run; ++j)
            line[pos + j] = stuckToZero(line[pos + j], read[k + j]);
        k += run;
        pos += run;
        if (pos == h) {
            line[0] = line[h - 1]; // the mirror of the last cell
            pos = 1;
        }
    }
}

// Per frame: one wrap, two ceilings, two interpolated reads, two writes, and two
// checks for a value that stopped decaying. No calls.
// Each chunk runs in passes: the serial ones (the LFO's running sum, the lines) do
// only what depends on the frame before; the others run several frames at a time.
template <bool accumulate>
void ChorusEngine::run(const float* inL, const float* inR, float* outL, float* outR, int32_t frames)
{
    if (frames <= 0 || !takeRequests())
        return;
    const int32_t h = activeLength_;
    float* left = leftLine_.as<float>();
    float* right = rightLine_.as<float>();
    const float longest = (float)(h - 1);
    const float offset = delayOffset_.load(std::memory_order_relaxed);
    const float depth = lfo_.depth.load(std::memory_order_relaxed);
    const float increment = lfo_.increment.load(std::memory_order_relaxed);
    const float lag = lagInRange(stereoOffset_.load(std::memory_order_relaxed));
    const float feedback = feedbackGain_.load(std::memory_order_relaxed);
    const float dry = dryGain_.load(std::memory_order_relaxed);
    const float wet = wetGain_.load(std::memory_order_relaxed);
    float phase = lfo_.phase;
    int32_t w = writePosition_;

    float phaseL[kChunk], phaseR[kChunk], mL[kChunk], mR[kChunk], a[kChunk], b[kChunk];
    int32_t nL[kChunk], nR[kChunk];
    for (int32_t done = 0; done < frames; done += kChunk) {
        const int32_t count = frames - done < kChunk ? frames - done : kChunk;
        const float* xL = inL + done;
        const float* xR = inR + done;
        float* yL = outL + done;
        float* yR = outR + done;

        for (int32_t k = 0; k < count; ++k) {
            phase += increment;
            if (phase > ChorusLfo::kCycle)
                phase -= ChorusLfo::kCycle;
            phaseL[k] = phase;
        }
        for (int32_t k = 0; k < count; ++k)
            phaseR[k] = laggingPhase(phaseL[k], lag);
        delayTaps(phaseL, count, depth, offset, longest, nL, mL);
        delayTaps(phaseR, count, depth, offset, longest, nR, mR);

        // Each frame reads what earlier frames wrote.
        const int32_t firstWrite = w;
        for (int32_t k = 0; k < count; ++k) {
            a[k] = readLine(left, w, h, nL[k], mL[k]);
            b[k] = readLine(right, w, h, nR[k], mR[k]);
            left[w] = xL[k] + a[k] * feedback;
            right[w] = xR[k] + b[k] * feedback;
            if (w < h - 1) {
                ++w;
            } else {
                left[0] = left[w];
                right[0] = right[w];
                w = 1;
            }
        }

        // Both inputs are read before either output is written: they may be the same buffers.
        // Replacing starts from +0 as cleared outputs do (so -0 comes out as +0 alike).
        uint32_t subnormalReads = 0;
        for (int32_t k = 0; k < count; ++k) {
            const float l = xL[k];
            const float r = xR[k];
            yL[k] = (accumulate ? yL[k] : 0.0f) + l * dry + a[k] * wet;
            yR[k] = (accumulate ? yR[k] : 0.0f) + r * dry + b[k] * wet;
            subnormalReads |= subnormal(a[k]) | subnormal(b[k]);
        }
        // After the input stops, the feedback would leave most cells at the smallest subnormal for good.
        if (subnormalReads) {
            zeroStuck(left, firstWrite, count, h, a);
            zeroStuck(right, firstWrite, count, h, b);
        }
    }
    lfo_.phase = phase;
    writePosition_ = w;
}

template void ChorusEngine::run<true>(const float*, const float*, float*, float*, int32_t);
template void ChorusEngine::run<false>(const float*, const float*, float*, float*, int32_t);
