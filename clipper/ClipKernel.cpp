#include "ClipKernel.h"

#include <immintrin.h>

#include "platform/Processor.h"

namespace {

// x > level ? level : (x < -level ? -level : x), the clipping rule. For a level
// that is not negative it equals min(max(x, -level), level) operand for operand
// (NaN included), which compiles to two vector instructions.
template <bool accumulate, bool levelNotNegative>
void clipPlain(const float* in, float* out, VstInt32 frames, const ClipGains& gains)
{
    const float inputGain = gains.input, level = gains.level, outputGain = gains.output;
    const float negativeLevel = -level;
    for (VstInt32 i = 0; i < frames; ++i) {
        const float x = inputGain * in[i];
        float clipped;
        if (levelNotNegative) {
            const float upper = level < x ? level : x;
            clipped = negativeLevel > upper ? negativeLevel : upper;
        } else {
            clipped = x > level ? level : (x < negativeLevel ? negativeLevel : x);
        }
        const float y = clipped * outputGain;
        if (accumulate)
            out[i] += y;
        else
            out[i] = y;
    }
}

// The vector forms below hold for a level that is not negative (or NaN). MINPS and
// MAXPS return their second operand when either is NaN, exactly as the comparisons
// above do, and every sample sees the same operations in the same order.
// Four independent vectors a step keep the multipliers busy, so the loop runs
// close to the speed of a copy.
template <bool accumulate>
void clipSse(const float* in, float* out, VstInt32 frames, const ClipGains& gains)
{
    const __m128 gain = _mm_set1_ps(gains.input), upper = _mm_set1_ps(gains.level),
                 lower = _mm_set1_ps(-gains.level), drive = _mm_set1_ps(gains.output);
    auto step = [&](VstInt32 i) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(in + i), gain);
        const __m128 y = _mm_mul_ps(_mm_max_ps(lower, _mm_min_ps(upper, x)), drive);
        _mm_storeu_ps(out + i, accumulate ? _mm_add_ps(_mm_loadu_ps(out + i), y) : y);
    };
    VstInt32 i = 0;
    for (; i + 16 <= frames; i += 16) {
        step(i);
        step(i + 4);
        step(i + 8);
        step(i + 12);
    }
    clipPlain<accumulate, true>(in + i, out + i, frames - i, gains);
}

template <bool accumulate>
__attribute__((target("avx"))) void clipAvx(const float* in, float* out, VstInt32 frames, const ClipGains& gains)
{
    const __m256 gain = _mm256_set1_ps(gains.input), upper = _mm256_set1_ps(gains.level),
                 lower = _mm256_set1_ps(-gains.level), drive = _mm256_set1_ps(gains.output);
    auto step = [&](VstInt32 i) __attribute__((target("avx"))) {
        const __m256 x = _mm256_mul_ps(_mm256_loadu_ps(in + i), gain);
        const __m256 y = _mm256_mul_ps(_mm256_max_ps(lower, _mm256_min_ps(upper, x)), drive);
        _mm256_storeu_ps(out + i, accumulate ? _mm256_add_ps(_mm256_loadu_ps(out + i), y) : y);
    };
    VstInt32 i = 0;
    for (; i + 16 <= frames; i += 16) {
        step(i);
        step(i + 8);
    }
    clipPlain<accumulate, true>(in + i, out + i, frames - i, gains);
}

bool overlapsPartly(const float* in, const float* out, VstInt32 frames)
{
    return in != out && in < out + frames && out < in + frames;
}

} // namespace

ClipKernel fastestClipKernel()
{
    return processorHasAvx() ? ClipKernel::kAvx : ClipKernel::kSse;
}

template <bool accumulate>
void clipChannel(ClipKernel kernel, const float* in, float* out, VstInt32 frames, const ClipGains& gains)
{
    if (gains.level < 0.0f)
        clipPlain<accumulate, false>(in, out, frames, gains);
    else if (kernel == ClipKernel::kPlain || overlapsPartly(in, out, frames))
        clipPlain<accumulate, true>(in, out, frames, gains);
    else if (kernel == ClipKernel::kAvx)
        clipAvx<accumulate>(in, out, frames, gains);
    else
        clipSse<accumulate>(in, out, frames, gains);
}

template void clipChannel<false>(ClipKernel, const float*, float*, VstInt32, const ClipGains&);
template void clipChannel<true>(ClipKernel, const float*, float*, VstInt32, const ClipGains&);
