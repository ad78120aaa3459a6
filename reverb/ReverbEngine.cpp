#include "ReverbEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#if !defined(__SSE2__)
#error "the reverb kernel is written for SSE2 (build 32-bit x86 with -msse2 -mfpmath=sse)"
#endif
#include <immintrin.h>

#include "platform/Processor.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Zeros and subnormals (all eight exponent bits clear) become +0.0; infinities
// and NaNs pass. Keeps a silent network from crawling through denormals.
inline float flush(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) != 0 ? v : 0.0f;
}

inline __m128 flush(__m128 v, __m128 exponentBits)
{
    return _mm_and_ps(v, _mm_cmpneq_ps(_mm_and_ps(v, exponentBits), _mm_setzero_ps()));
}

inline __m128 exponentMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7f800000)); }

// Each line is followed by kGuard cells, so that a pass of up to kGuard frames
// runs straight along it even where it wraps: the cells at the start of the line,
// which such a pass reads after the wrap, are copied behind the end first, and
// what the pass wrote there is copied back to the start after it.
// Its own loop rather than memcpy: the C library's copy is a call, and on
// Windows (msvcrt, Wine's too) a slow one for the short stretches copied here.
inline void copyFloats(float* to, const float* from, int32_t count)
{
    int32_t k = 0;
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps(to + k, _mm_loadu_ps(from + k));
    for (; k < count; ++k)
        to[k] = from[k];
}

inline void openGuard(const float* buffer, int32_t length, int32_t position, int32_t frames, float* guard)
{
    const int32_t over = position + frames - length;
    if (over > 0)
        copyFloats(guard, buffer, over);
}

inline void closeGuard(float* buffer, int32_t length, int32_t& position, int32_t frames)
{
    const int32_t over = position + frames - length;
    if (over > 0)
        copyFloats(buffer, buffer + length, over);
    position = over >= 0 ? over : position + frames;
}

// Combs in vector groups of four: left 1-4, left 5-8, right 1-4, right 5-8.
constexpr int kGroups = 4;
constexpr int kLanes = 4;

} // namespace

// The comb coefficients of one block, taken once so a block sees one set.
struct ReverbEngine::CombCoefficients {
    float feedback[kGroups * kLanes];
    float inputWeight[kGroups * kLanes];
    float stateWeight[kGroups * kLanes];
};

ReverbEngine::Lanes ReverbEngine::widestLanes()
{
    static const Lanes widest = processorHasAvx() ? Lanes::kAvx : Lanes::kSse; // asked at construction
    return widest;
}

ReverbEngine::ReverbEngine(Lanes lanes) : lanes_(lanes)
{
    float* line = lines_;
    for (int i = 0; i < kCombs; ++i) {
        for (CombFilter* comb : {&combsLeft_[i], &combsRight_[i]}) {
            comb->buffer = line;
            comb->length = kCombLengths[i] + (comb == &combsRight_[i] ? kStereoSpread : 0);
            line += comb->length + kChunk;
        }
    }
    for (int i = 0; i < kAllpasses; ++i) {
        for (AllpassFilter* allpass : {&allpassLeft_[i], &allpassRight_[i]}) {
            allpass->buffer = line;
            allpass->length = kAllpassLengths[i] + (allpass == &allpassRight_[i] ? kStereoSpread : 0);
            allpass->feedback = kAllpassFeedback;
            line += allpass->length + kChunk;
        }
    }
    setWet(1.0f / 3.0f);
    setRoomSize(0.5f);
    setDry(1.0f / 2.0f);
    setDamping(0.5f);
    setWidth(1.0f);
    setFreezeMode(0.0f);
    silence();
}

void ReverbEngine::setRoomSize(float value)
{
    roomSize_.store(value * kRoomScale + kRoomOffset, kRelaxed);
    recompute();
}

void ReverbEngine::setDamping(float value)
{
    damping_.store(value * kDampingScale, kRelaxed);
    recompute();
}

void ReverbEngine::setWet(float value)
{
    wet_.store(value * kWetScale, kRelaxed);
    recompute();
}

void ReverbEngine::setDry(float value) { dry_.store(value * kDryScale, kRelaxed); }

void ReverbEngine::setWidth(float value)
{
    width_.store(value, kRelaxed);
    recompute();
}

void ReverbEngine::setFreezeMode(float value)
{
    freezeMode_.store(value, kRelaxed);
    recompute();
}

float ReverbEngine::freezeState() const
{
    return freezeMode_.load(kRelaxed) >= kFreezeThreshold ? 1.0f : 0.0f;
}

ReverbEngine::Settings ReverbEngine::settings() const
{
    return {inputGain_.load(kRelaxed), roomSize_.load(kRelaxed), loopFeedback_.load(kRelaxed),
            damping_.load(kRelaxed),   loopDamping_.load(kRelaxed), wet_.load(kRelaxed),
            wetDirect_.load(kRelaxed), wetCross_.load(kRelaxed), dry_.load(kRelaxed),
            width_.load(kRelaxed),     freezeMode_.load(kRelaxed)};
}

void ReverbEngine::recompute()
{
    const float wet = wet_.load(kRelaxed);
    const float width = width_.load(kRelaxed);
    wetDirect_.store((width + 1.0f) * 0.5f * wet, kRelaxed);
    wetCross_.store((1.0f - width) * 0.5f * wet, kRelaxed);

    // A freeze value that does not compare (NaN) counts as not frozen.
    float feedback, damping, gain;
    if (freezeMode_.load(kRelaxed) >= kFreezeThreshold) {
        feedback = 1.0f;
        damping = 0.0f;
        gain = kFrozenInputGain;
    } else {
        feedback = roomSize_.load(kRelaxed);
        damping = damping_.load(kRelaxed);
        gain = kFixedInputGain;
    }
    loopFeedback_.store(feedback, kRelaxed);
    loopDamping_.store(damping, kRelaxed);
    // The gain goes first: entering freeze stops the input before the loops turn lossless.
    inputGain_.store(gain, kRelaxed);
    for (int i = 0; i < kCombs; ++i) {
        combsLeft_[i].feedback.store(feedback, kRelaxed);
        combsRight_[i].feedback.store(feedback, kRelaxed);
    }
    for (int i = 0; i < kCombs; ++i) {
        for (CombFilter* comb : {&combsLeft_[i], &combsRight_[i]}) {
            comb->stateWeight.store(damping, kRelaxed);
            comb->inputWeight.store(1.0f - damping, kRelaxed);
        }
    }
}

void ReverbEngine::clearBuffers()
{
    if (freezeState() < kFreezeThreshold)
        clearPending_.store(true, kRelaxed);
}

void ReverbEngine::silence()
{
    // The lines lie in clearing order: combs pair by pair, then the allpasses.
    std::fill(lines_, lines_ + kLineStorage, 0.0f);
    // A lowpass state carries on across a clear, unless it is no number (after
    // an infinite or NaN input): that would refill the silent lines at once.
    for (CombFilter* side : {combsLeft_, combsRight_})
        for (int i = 0; i < kCombs; ++i)
            if (!std::isfinite(side[i].dampState))
                side[i].dampState = 0.0f;
}

// All sixteen combs over `frames` (at most kChunk) frames of x; writes both
// channels' comb sums. Each comb's damping lowpass is a serial recurrence, so the
// vector lanes run combs side by side: frames are read along each line,
// transposed to one vector per frame, stepped, and transposed back to be written.
void ReverbEngine::runCombs(const float* x, float* accLeft, float* accRight, int32_t frames,
                            const CombCoefficients& c)
{
    CombFilter* combs[kGroups * kLanes];
    for (int i = 0; i < kCombs; ++i) {
        combs[i] = &combsLeft_[i];
        combs[kCombs + i] = &combsRight_[i];
    }
    float* cells[kGroups * kLanes];
    alignas(32) float states[kGroups * kLanes];
    for (int i = 0; i < kGroups * kLanes; ++i) {
        CombFilter& comb = *combs[i];
        openGuard(comb.buffer, comb.length, comb.position, frames, comb.buffer + comb.length);
        cells[i] = comb.buffer + comb.position;
        states[i] = comb.dampState;
    }

    int32_t k = 0;
    if (lanes_ == Lanes::kAvx) {
        k = frames & ~(2 * kLanes - 1);
        runCombsAvx(cells, states, x, accLeft, accRight, k, c);
    }

    const int32_t quadEnd = frames & ~(kLanes - 1);
    if (k < quadEnd) {
        const __m128 exponentBits = exponentMask();
        const __m128 zero = _mm_setzero_ps();
        __m128 state[kGroups], inputWeight[kGroups], stateWeight[kGroups], feedback[kGroups];
        for (int g = 0; g < kGroups; ++g) {
            state[g] = _mm_load_ps(states + g * kLanes);
            inputWeight[g] = _mm_loadu_ps(c.inputWeight + g * kLanes);
            stateWeight[g] = _mm_loadu_ps(c.stateWeight + g * kLanes);
            feedback[g] = _mm_loadu_ps(c.feedback + g * kLanes);
        }
        for (int32_t j = k; j < quadEnd; j += kLanes) {
            const __m128 input = _mm_loadu_ps(x + j);
            const __m128 inputByFrame[kLanes] = {
                _mm_shuffle_ps(input, input, _MM_SHUFFLE(0, 0, 0, 0)),
                _mm_shuffle_ps(input, input, _MM_SHUFFLE(1, 1, 1, 1)),
                _mm_shuffle_ps(input, input, _MM_SHUFFLE(2, 2, 2, 2)),
                _mm_shuffle_ps(input, input, _MM_SHUFFLE(3, 3, 3, 3)),
            };
            __m128 sum[2] = {zero, zero};
#pragma GCC unroll 4
            for (int g = 0; g < kGroups; ++g) {
                float* const* cell = cells + g * kLanes;
                // Along the lines (lane = frame), then across them (lane = comb).
                __m128 y0 = flush(_mm_loadu_ps(cell[0] + j), exponentBits);
                __m128 y1 = flush(_mm_loadu_ps(cell[1] + j), exponentBits);
                __m128 y2 = flush(_mm_loadu_ps(cell[2] + j), exponentBits);
                __m128 y3 = flush(_mm_loadu_ps(cell[3] + j), exponentBits);
                __m128& acc = sum[g / 2];
                acc = _mm_add_ps(acc, y0);
                acc = _mm_add_ps(acc, y1);
                acc = _mm_add_ps(acc, y2);
                acc = _mm_add_ps(acc, y3);
                _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
                const __m128 ys[kLanes] = {y0, y1, y2, y3};
                __m128 w[kLanes];
                __m128 s = state[g];
                for (int f = 0; f < kLanes; ++f) {
                    s = flush(_mm_add_ps(_mm_mul_ps(ys[f], inputWeight[g]), _mm_mul_ps(s, stateWeight[g])),
                              exponentBits);
                    w[f] = _mm_add_ps(inputByFrame[f], _mm_mul_ps(s, feedback[g]));
                }
                state[g] = s;
                _MM_TRANSPOSE4_PS(w[0], w[1], w[2], w[3]);
                for (int lane = 0; lane < kLanes; ++lane)
                    _mm_storeu_ps(cell[lane] + j, w[lane]);
            }
            _mm_storeu_ps(accLeft + j, sum[0]);
            _mm_storeu_ps(accRight + j, sum[1]);
        }
        for (int g = 0; g < kGroups; ++g)
            _mm_store_ps(states + g * kLanes, state[g]);
        k = quadEnd;
    }

    // The last few frames of a block: frame by frame, comb by comb.
    for (; k < frames; ++k) {
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int i = 0; i < kGroups * kLanes; ++i) {
            float* cell = cells[i] + k;
            const float y = flush(*cell);
            states[i] = flush(y * c.inputWeight[i] + states[i] * c.stateWeight[i]);
            *cell = x[k] + states[i] * c.feedback[i];
            (i < kCombs ? sumLeft : sumRight) += y;
        }
        accLeft[k] = sumLeft;
        accRight[k] = sumRight;
    }

    for (int i = 0; i < kGroups * kLanes; ++i) {
        CombFilter& comb = *combs[i];
        comb.dampState = states[i];
        closeGuard(comb.buffer, comb.length, comb.position, frames);
    }
}

namespace {

// Turns eight vectors of eight around: r[i][j] becomes r[j][i].
__attribute__((target("avx"), always_inline)) inline void transpose8(__m256 r[8])
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

__attribute__((target("avx"), always_inline)) inline __m256 flush8(__m256 v, __m256 exponentBits)
{
    return _mm256_and_ps(v, _mm256_cmp_ps(_mm256_and_ps(v, exponentBits), _mm256_setzero_ps(), _CMP_NEQ_UQ));
}

} // namespace

// runCombs' vector step eight wide: one channel's eight combs in the lanes, eight
// frames along each line, over `frames` (a multiple of eight) frames. Each lane
// does the operations of the four-wide step in the same order, and each sum adds
// the combs in the same order. A channel's damping states form one serial chain
// through the frames, so both channels step frame by frame together: the two
// chains overlap instead of running one after the other.
__attribute__((target("avx"))) void ReverbEngine::runCombsAvx(float* const* cells, float* states, const float* x,
                                                             float* accLeft, float* accRight, int32_t frames,
                                                             const CombCoefficients& c)
{
    constexpr int kWide = 2 * kLanes;
    constexpr int kSides = 2;
    float* const sums[kSides] = {accLeft, accRight};
    const __m256 exponentBits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7f800000));
    __m256 inputWeight[kSides], stateWeight[kSides], feedback[kSides], s[kSides];
    for (int side = 0; side < kSides; ++side) {
        inputWeight[side] = _mm256_loadu_ps(c.inputWeight + side * kCombs);
        stateWeight[side] = _mm256_loadu_ps(c.stateWeight + side * kCombs);
        feedback[side] = _mm256_loadu_ps(c.feedback + side * kCombs);
        s[side] = _mm256_load_ps(states + side * kCombs);
    }
    for (int32_t j = 0; j < frames; j += kWide) {
        // Along the lines (lane = frame), then across them (lane = comb).
        __m256 y[kSides][kCombs];
        for (int side = 0; side < kSides; ++side) {
            __m256 acc = _mm256_setzero_ps();
            for (int i = 0; i < kCombs; ++i) {
                y[side][i] = flush8(_mm256_loadu_ps(cells[side * kCombs + i] + j), exponentBits);
                acc = _mm256_add_ps(acc, y[side][i]);
            }
            _mm256_storeu_ps(sums[side] + j, acc);
            transpose8(y[side]);
        }
        __m256 w[kSides][kWide];
        for (int f = 0; f < kWide; ++f) {
            const __m256 input = _mm256_broadcast_ss(x + j + f);
            for (int side = 0; side < kSides; ++side) {
                s[side] = flush8(_mm256_add_ps(_mm256_mul_ps(y[side][f], inputWeight[side]),
                                               _mm256_mul_ps(s[side], stateWeight[side])),
                                 exponentBits);
                w[side][f] = _mm256_add_ps(input, _mm256_mul_ps(s[side], feedback[side]));
            }
        }
        for (int side = 0; side < kSides; ++side) {
            transpose8(w[side]);
            for (int i = 0; i < kCombs; ++i)
                _mm256_storeu_ps(cells[side * kCombs + i] + j, w[side][i]);
        }
    }
    for (int side = 0; side < kSides; ++side)
        _mm256_store_ps(states + side * kCombs, s[side]);
}

namespace {

// The allpass step eight frames wide, over a multiple of eight frames.
__attribute__((target("avx"))) void runAllpassesAvx(float* const* cells, const float* feedbackValues, int count,
                                                     float* signal, int32_t frames)
{
    const __m256 exponentBits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7f800000));
    for (int32_t j = 0; j < frames; j += 8) {
        __m256 x = _mm256_loadu_ps(signal + j);
        for (int i = 0; i < count; ++i) {
            const __m256 b = flush8(_mm256_loadu_ps(cells[i] + j), exponentBits);
            _mm256_storeu_ps(cells[i] + j, _mm256_add_ps(x, _mm256_mul_ps(b, _mm256_set1_ps(feedbackValues[i]))));
            x = _mm256_sub_ps(b, x);
        }
        _mm256_storeu_ps(signal + j, x);
    }
}

// A channel's allpasses in series over up to kChunk frames, in place. Each
// sample read was written a whole line length ago, so several frames go through
// side by side, and the signal stays in a register from the first to the last.
void runAllpassChain(AllpassFilter* chain, float* signal, int32_t frames, bool avx)
{
    constexpr int kChain = ReverbEngine::kAllpasses;
    float* cells[kChain];
    float feedbackValues[kChain];
    for (int i = 0; i < kChain; ++i) {
        AllpassFilter& allpass = chain[i];
        openGuard(allpass.buffer, allpass.length, allpass.position, frames, allpass.buffer + allpass.length);
        cells[i] = allpass.buffer + allpass.position;
        feedbackValues[i] = allpass.feedback;
    }
    int32_t k = 0;
    if (avx) {
        k = frames & ~(2 * kLanes - 1);
        runAllpassesAvx(cells, feedbackValues, kChain, signal, k);
    }
    const __m128 exponentBits = exponentMask();
    for (; k + kLanes <= frames; k += kLanes) {
        __m128 x = _mm_loadu_ps(signal + k);
        for (int i = 0; i < kChain; ++i) {
            const __m128 b = flush(_mm_loadu_ps(cells[i] + k), exponentBits);
            _mm_storeu_ps(cells[i] + k, _mm_add_ps(x, _mm_mul_ps(b, _mm_set1_ps(feedbackValues[i]))));
            x = _mm_sub_ps(b, x);
        }
        _mm_storeu_ps(signal + k, x);
    }
    for (; k < frames; ++k) {
        float x = signal[k];
        for (int i = 0; i < kChain; ++i) {
            const float b = flush(cells[i][k]);
            cells[i][k] = x + b * feedbackValues[i];
            x = b - x;
        }
        signal[k] = x;
    }
    for (int i = 0; i < kChain; ++i)
        closeGuard(chain[i].buffer, chain[i].length, chain[i].position, frames);
}

} // namespace

template <bool accumulate, bool unitStride>
void ReverbEngine::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                          int32_t frames, int32_t stride)
{
    if (frames <= 0)
        return;
    if (clearPending_.load(kRelaxed) && clearPending_.exchange(false))
        silence();

    const float inputGain = inputGain_.load(kRelaxed);
    const float dry = dry_.load(kRelaxed);
    const float wetDirect = wetDirect_.load(kRelaxed);
    const float wetCross = wetCross_.load(kRelaxed);
    CombCoefficients coefficients;
    for (int i = 0; i < kCombs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const CombFilter& comb = side == 0 ? combsLeft_[i] : combsRight_[i];
            const int lane = side * kCombs + i;
            coefficients.feedback[lane] = comb.feedback.load(kRelaxed);
            coefficients.inputWeight[lane] = comb.inputWeight.load(kRelaxed);
            coefficients.stateWeight[lane] = comb.stateWeight.load(kRelaxed);
        }
    }

    // Inputs are copied in first, so an output buffer may be its channel's input
    // buffer. With stride 0 every frame is the same sample: go frame by frame so
    // each frame reads what the previous one wrote.
    const int32_t chunk = stride == 0 ? 1 : kChunk;
    const std::ptrdiff_t step = unitStride ? 1 : stride; // constant 1: the output loop becomes vector moves
    float left[kChunk], right[kChunk], x[kChunk], accLeft[kChunk], accRight[kChunk];
    for (int32_t done = 0; done < frames;) {
        const int32_t n = std::min(frames - done, chunk);
        if (unitStride) {
            copyFloats(left, inLeft + done, n);
            copyFloats(right, inRight + done, n);
        } else {
            for (int32_t k = 0; k < n; ++k) {
                left[k] = inLeft[(done + k) * step];
                right[k] = inRight[(done + k) * step];
            }
        }
        for (int32_t k = 0; k < n; ++k)
            x[k] = (left[k] + right[k]) * inputGain;

        runCombs(x, accLeft, accRight, n, coefficients);
        runAllpassChain(allpassLeft_, accLeft, n, lanes_ == Lanes::kAvx);
        runAllpassChain(allpassRight_, accRight, n, lanes_ == Lanes::kAvx);

        for (int32_t k = 0; k < n; ++k) {
            const std::ptrdiff_t at = (done + k) * step;
            const float l = left[k] * dry + accLeft[k] * wetDirect + accRight[k] * wetCross;
            const float r = right[k] * dry + accRight[k] * wetDirect + accLeft[k] * wetCross;
            if (accumulate) {
                outLeft[at] += l;
                outRight[at] += r;
            } else {
                outLeft[at] = l;
                outRight[at] = r;
            }
        }
        done += n;
    }
}

void ReverbEngine::renderReplacing(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                   int32_t frames, int32_t stride)
{
    if (stride == 1)
        render<false, true>(inLeft, inRight, outLeft, outRight, frames, stride);
    else
        render<false, false>(inLeft, inRight, outLeft, outRight, frames, stride);
}

void ReverbEngine::renderAccumulating(const float* inLeft, const float* inRight, float* outLeft,
                                      float* outRight, int32_t frames, int32_t stride)
{
    if (stride == 1)
        render<true, true>(inLeft, inRight, outLeft, outRight, frames, stride);
    else
        render<true, false>(inLeft, inRight, outLeft, outRight, frames, stride);
}
