#include "polytap/voices/StateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include "platform/Processor.h"
#include "polytap/voices/Truncate.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kPi = 3.14159265358979323846;

} // namespace

StateVariableFilter::StateVariableFilter(float sampleRate) : FilterBase(sampleRate)
{
    recompute();
}

void StateVariableFilter::setSampleRate(float rate)
{
    FilterBase::setSampleRate(rate);
    recompute();
}

void StateVariableFilter::resume()
{
    // The state carries on across a stop and start, unless it is no number
    // (after an infinite or NaN input): then the filter starts from rest.
    if (!(std::isfinite(notch) && std::isfinite(low) && std::isfinite(high) && std::isfinite(band)))
        notch = low = high = band = 0.0;
}

void StateVariableFilter::setParameter(VstInt32 index, float value)
{
    switch (index) {
    case kCutoff:
        cutoff.store(value, kRelaxed);
        break;
    case kResonance:
        resonance.store(value, kRelaxed);
        break;
    case kDrive:
        drive.store((float)(value * 0.1), kRelaxed);
        break;
    case kType:
        filterType.store(truncateToInt32(4.0f * value), kRelaxed);
        break;
    default:
        break;
    }
    recompute();
}

float StateVariableFilter::getParameter(VstInt32 index)
{
    switch (index) {
    case kCutoff:
        return cutoff.load(kRelaxed);
    case kResonance:
        return (float)resonance.load(kRelaxed);
    case kDrive:
        return drive.load(kRelaxed) * 10.0f;
    case kType:
        return (float)filterType.load(kRelaxed) * 0.25f;
    default:
        return 0.0f;
    }
}

void StateVariableFilter::recompute()
{
    const double c = cutoff.load(kRelaxed);
    double frequency;
    switch (filterType.load(kRelaxed)) {
    case kNotch:
        frequency = c * 7000.0 + 20.0;
        break;
    case kLowPass:
        frequency = c * 7000.0 + 160.0;
        break;
    case kHighPass:
        frequency = c * 5000.0 + 1.0;
        break;
    case kBandPass:
        frequency = c * 5000.0 + 160.0;
        break;
    default:
        return; // filters nothing, so no coefficients are used
    }
    // The limits also catch what a cutoff or rate outside their ranges would
    // give (NaN, negative, no rate), so the filter stays stable whatever is set.
    const double rate = getSampleRate();
    double r = rate > 0.0 ? frequency / (2.0 * rate) : 0.25;
    if (!(r <= 0.25)) // two iterations per sample: 0.25 is half the sample rate
        r = 0.25;
    if (!(r >= 0.0))
        r = 0.0;
    double res = resonance.load(kRelaxed);
    if (!(res >= 0.0))
        res = 0.0;
    else if (res > 1.0)
        res = 1.0;

    const double f = 2.0 * std::sin(kPi * r);
    const double qLimit = f > 0.0 ? std::min(2.0 / f - f / 2.0, 2.0) : 2.0;
    const double q = std::min(2.0 * (1.0 - std::pow(res, 0.25)), qLimit);

    SectionLock::Scope scope(lock); // a block never sees an f of one setting with a q of another
    frequencyCoefficient = f;
    dampingCoefficient = q;
    pairVersion.store(pairVersion.load(kRelaxed) + 1, std::memory_order_release);
}

StateVariableFilter::Coefficients StateVariableFilter::coefficients() const
{
    SectionLock::Scope scope(lock);
    return {frequencyCoefficient, dampingCoefficient};
}

namespace {

template <int type>
inline double selected(double notch, double low, double high, double band)
{
    if constexpr (type == StateVariableFilter::kNotch)
        return notch;
    else if constexpr (type == StateVariableFilter::kLowPass)
        return low;
    else if constexpr (type == StateVariableFilter::kHighPass)
        return high;
    else
        return band;
}

} // namespace

// One block with the pair f, q copied once. With no drive the cubic term only
// subtracts a zero, which leaves every finite sum as it is (band starts at +0
// and never becomes -0), so that form skips it: one dependent step less on
// the chain that bounds the filter's speed.
template <int type, bool driven>
void StateVariableFilter::run(const float* source, float* destination, VstInt32 frames, double f, double q,
                              double d)
{
    double n = notch, l = low, h = high, b = band;
    for (VstInt32 j = 0; j < frames; ++j) {
        const double x = source[j];
        n = x - q * b;
        l = l + f * b;
        h = n - l;
        b = driven ? b + f * h - d * (b * b * b) : b + f * h;
        const double first = selected<type>(n, l, h, b);
        n = x - q * b;
        l = l + f * b;
        h = n - l;
        b = driven ? b + f * h - d * (b * b * b) : b + f * h;
        destination[j] = (float)(0.5 * first + 0.5 * selected<type>(n, l, h, b));
    }
    notch = n;
    low = l;
    high = h;
    band = b;
}

StateVariableFilter::Coefficients StateVariableFilter::blockCoefficients()
{
    // The lock is taken only when the pair has changed since the last block took it.
    if (pairVersion.load(std::memory_order_acquire) != blockPair.version) {
        SectionLock::Scope scope(lock);
        blockPair = {{frequencyCoefficient, dampingCoefficient}, pairVersion.load(kRelaxed)};
    }
    return blockPair.pair;
}

template <int type>
void StateVariableFilter::run(const float* source, float* destination, VstInt32 frames)
{
    const Coefficients pair = blockCoefficients();
    const double f = pair.frequency, q = pair.damping, d = drive.load(kRelaxed);
    if (d == 0.0)
        run<type, false>(source, destination, frames, f, q, d);
    else
        run<type, true>(source, destination, frames, f, q, d);
}

void StateVariableFilter::process(const float* source, float* destination, VstInt32 frames)
{
    switch (filterType.load(kRelaxed)) {
    case kNotch:
        run<kNotch>(source, destination, frames);
        break;
    case kLowPass:
        run<kLowPass>(source, destination, frames);
        break;
    case kHighPass:
        run<kHighPass>(source, destination, frames);
        break;
    case kBandPass:
        run<kBandPass>(source, destination, frames);
        break;
    default:
        if (frames > 0 && source != destination)
            std::memmove(destination, source, (size_t)frames * sizeof(float));
        break;
    }
}

void StateVariableFilter::processInPlace(float* buffer, VstInt32 frames)
{
    process(buffer, buffer, frames); // type off leaves the buffer as it is
}

struct StateVariableFilter::Block {
    StateVariableFilter* filter;
    float* buffer;
    VstInt32 type;
    double f, q, d;
};

StateVariableFilter::Block StateVariableFilter::startBlock(float* buffer)
{
    const Coefficients pair = blockCoefficients();
    return {this, buffer, getType(), pair.frequency, pair.damping, drive.load(kRelaxed)};
}

namespace {

inline double selected(VstInt32 type, double notch, double low, double high, double band)
{
    // The type of a lane is fixed for the block: these branches are always predicted.
    return type == StateVariableFilter::kNotch     ? notch
           : type == StateVariableFilter::kLowPass ? low
           : type == StateVariableFilter::kHighPass ? high
                                                    : band;
}

} // namespace

// The undriven iteration of run(), on several filters at once; lanes is fixed
// so that the states stay in registers.
template <int lanes>
void StateVariableFilter::runSideBySide(Block* blocks, VstInt32 frames)
{
    double f[lanes], q[lanes], n[lanes], l[lanes], h[lanes], b[lanes];
    float* buffer[lanes];
    VstInt32 type[lanes];
    for (int k = 0; k < lanes; ++k) {
        const StateVariableFilter& filter = *blocks[k].filter;
        buffer[k] = blocks[k].buffer;
        type[k] = blocks[k].type;
        f[k] = blocks[k].f;
        q[k] = blocks[k].q;
        n[k] = filter.notch;
        l[k] = filter.low;
        h[k] = filter.high;
        b[k] = filter.band;
    }
    for (VstInt32 j = 0; j < frames; ++j) {
#pragma GCC unroll 8
        for (int k = 0; k < lanes; ++k) {
            const double x = buffer[k][j];
            n[k] = x - q[k] * b[k];
            l[k] = l[k] + f[k] * b[k];
            h[k] = n[k] - l[k];
            b[k] = b[k] + f[k] * h[k];
            const double first = selected(type[k], n[k], l[k], h[k], b[k]);
            n[k] = x - q[k] * b[k];
            l[k] = l[k] + f[k] * b[k];
            h[k] = n[k] - l[k];
            b[k] = b[k] + f[k] * h[k];
            buffer[k][j] = (float)(0.5 * first + 0.5 * selected(type[k], n[k], l[k], h[k], b[k]));
        }
    }
    for (int k = 0; k < lanes; ++k) {
        StateVariableFilter& filter = *blocks[k].filter;
        filter.notch = n[k];
        filter.low = l[k];
        filter.high = h[k];
        filter.band = b[k];
    }
}

void StateVariableFilter::runGroups(Block* blocks, int count, VstInt32 frames)
{
    // As few groups as possible, as even as possible: each group takes about
    // the time of one chain, however many lanes it has.
    for (int groups = (count + kLanes - 1) / kLanes; groups > 0; --groups) {
        const int size = (count + groups - 1) / groups;
        switch (size) {
        case 5:
            runSideBySide<5>(blocks, frames);
            break;
        case 4:
            runSideBySide<4>(blocks, frames);
            break;
        case 3:
            runSideBySide<3>(blocks, frames);
            break;
        case 2:
            runSideBySide<2>(blocks, frames);
            break;
        default:
            runSideBySide<1>(blocks, frames);
            break;
        }
        blocks += size;
        count -= size;
    }
}

namespace {

// The type of a lane as two blend masks (sign bits): the first picks low over
// notch and band over high, the second the pair band / high over notch / low.
struct TypeMasks {
    double second, upperPair;
};

TypeMasks typeMasks(VstInt32 type)
{
    const bool second = type == StateVariableFilter::kLowPass || type == StateVariableFilter::kBandPass;
    const bool upper = type == StateVariableFilter::kHighPass || type == StateVariableFilter::kBandPass;
    return {second ? -1.0 : 1.0, upper ? -1.0 : 1.0};
}

// Decided once, when the library loads: the audio thread only reads it.
const StateVariableFilter::Lanes widest =
    processorHasAvx() ? StateVariableFilter::Lanes::kAvx : StateVariableFilter::Lanes::kScalar;

// One undriven iteration of four lanes, the operations of run() in their order.
__attribute__((target("avx"), always_inline)) inline void iteratePacked(__m256d x, __m256d f, __m256d q, __m256d& n,
                                                                        __m256d& l, __m256d& h, __m256d& b)
{
    n = _mm256_sub_pd(x, _mm256_mul_pd(q, b));
    l = _mm256_add_pd(l, _mm256_mul_pd(f, b));
    h = _mm256_sub_pd(n, l);
    b = _mm256_add_pd(b, _mm256_mul_pd(f, h));
}

// b where the mask's sign bit is set, else a. Written out as the one instruction:
// GCC rewrites the intrinsic into a test of the mask's sign as a 64-bit integer,
// which without AVX2 it can only do lane by lane, with a branch each.
__attribute__((target("avx"), always_inline)) inline __m256d blend(__m256d a, __m256d b, __m256d mask)
{
    __m256d result;
    __asm__("vblendvpd %3, %2, %1, %0" : "=x"(result) : "x"(a), "x"(b), "x"(mask));
    return result;
}

// Each lane's output by its type; blends move bits, so a lane gets its value unchanged.
__attribute__((target("avx"), always_inline)) inline __m256d selectPacked(__m256d n, __m256d l, __m256d h, __m256d b,
                                                                          __m256d second, __m256d upperPair)
{
    return blend(blend(n, l, second), blend(h, b, second), upperPair);
}

} // namespace

StateVariableFilter::Lanes StateVariableFilter::widestLanes()
{
    return widest;
}

// runSideBySide with four filters in each AVX register and up to three registers
// of them in one pass, so three chains overlap as the five scalar ones do there.
// Each lane does what the scalar iteration does, operation for operation in the
// same order (no fused multiply-adds), so each filter's output is the same to the
// bit. Lanes past `count` repeat the first filter's input and are never written
// (a lane's buffer is written only after all four lanes have been read).
template <int packs>
__attribute__((target("avx"))) void StateVariableFilter::runPacked(Block* blocks, int count, VstInt32 frames)
{
    constexpr int kWidth = 4;
    alignas(32) double f[packs][kWidth], q[packs][kWidth], n[packs][kWidth], l[packs][kWidth], h[packs][kWidth],
        b[packs][kWidth];
    alignas(32) TypeMasks masks[packs][kWidth];
    float* buffer[packs][kWidth];
    for (int p = 0; p < packs; ++p)
        for (int k = 0; k < kWidth; ++k) {
            const int i = p * kWidth + k;
            const Block& block = blocks[i < count ? i : 0];
            const StateVariableFilter& filter = *block.filter;
            buffer[p][k] = block.buffer;
            f[p][k] = block.f;
            q[p][k] = block.q;
            n[p][k] = filter.notch;
            l[p][k] = filter.low;
            h[p][k] = filter.high;
            b[p][k] = filter.band;
            masks[p][k] = typeMasks(block.type);
        }
    __m256d vf[packs], vq[packs], vn[packs], vl[packs], vh[packs], vb[packs];
    __m256d second[packs], upperPair[packs];
    for (int p = 0; p < packs; ++p) {
        vf[p] = _mm256_load_pd(f[p]);
        vq[p] = _mm256_load_pd(q[p]);
        vn[p] = _mm256_load_pd(n[p]);
        vl[p] = _mm256_load_pd(l[p]);
        vh[p] = _mm256_load_pd(h[p]);
        vb[p] = _mm256_load_pd(b[p]);
        second[p] = _mm256_setr_pd(masks[p][0].second, masks[p][1].second, masks[p][2].second, masks[p][3].second);
        upperPair[p] = _mm256_setr_pd(masks[p][0].upperPair, masks[p][1].upperPair, masks[p][2].upperPair,
                                      masks[p][3].upperPair);
    }
    const __m256d half = _mm256_set1_pd(0.5);
    // Four frames at a time, each lane's samples move in and out with one load and
    // one store, turned around by 4 x 4 transposes; the packs still step frame by
    // frame together, so their chains overlap. The last frames of a block one by one.
    const VstInt32 quadFrames = frames & ~3;
    for (VstInt32 j = 0; j < quadFrames; j += 4) {
        __m128 in[packs][kWidth], out[packs][kWidth];
#pragma GCC unroll 3
        for (int p = 0; p < packs; ++p) {
            float* const* lane = buffer[p];
            __m128 x0 = _mm_loadu_ps(lane[0] + j), x1 = _mm_loadu_ps(lane[1] + j);
            __m128 x2 = _mm_loadu_ps(lane[2] + j), x3 = _mm_loadu_ps(lane[3] + j);
            _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
            in[p][0] = x0;
            in[p][1] = x1;
            in[p][2] = x2;
            in[p][3] = x3;
        }
        for (int frame = 0; frame < kWidth; ++frame) {
#pragma GCC unroll 3
            for (int p = 0; p < packs; ++p) {
                const __m256d x = _mm256_cvtps_pd(in[p][frame]);
                iteratePacked(x, vf[p], vq[p], vn[p], vl[p], vh[p], vb[p]);
                const __m256d first = selectPacked(vn[p], vl[p], vh[p], vb[p], second[p], upperPair[p]);
                iteratePacked(x, vf[p], vq[p], vn[p], vl[p], vh[p], vb[p]);
                const __m256d last = selectPacked(vn[p], vl[p], vh[p], vb[p], second[p], upperPair[p]);
                out[p][frame] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(half, first), _mm256_mul_pd(half, last)));
            }
        }
#pragma GCC unroll 3
        for (int p = 0; p < packs; ++p) {
            _MM_TRANSPOSE4_PS(out[p][0], out[p][1], out[p][2], out[p][3]);
            for (int k = 0; k < kWidth; ++k)
                if (p * kWidth + k < count)
                    _mm_storeu_ps(buffer[p][k] + j, out[p][k]);
        }
    }
    for (VstInt32 j = quadFrames; j < frames; ++j) {
#pragma GCC unroll 3
        for (int p = 0; p < packs; ++p) {
            float* const* lane = buffer[p];
            const __m256d x = _mm256_cvtps_pd(_mm_setr_ps(lane[0][j], lane[1][j], lane[2][j], lane[3][j]));
            iteratePacked(x, vf[p], vq[p], vn[p], vl[p], vh[p], vb[p]);
            const __m256d first = selectPacked(vn[p], vl[p], vh[p], vb[p], second[p], upperPair[p]);
            iteratePacked(x, vf[p], vq[p], vn[p], vl[p], vh[p], vb[p]);
            const __m256d last = selectPacked(vn[p], vl[p], vh[p], vb[p], second[p], upperPair[p]);
            const __m256d y = _mm256_add_pd(_mm256_mul_pd(half, first), _mm256_mul_pd(half, last));
            alignas(16) float out[kWidth];
            _mm_store_ps(out, _mm256_cvtpd_ps(y));
            for (int k = 0; k < kWidth; ++k)
                if (p * kWidth + k < count)
                    lane[k][j] = out[k];
        }
    }
    for (int p = 0; p < packs; ++p) {
        _mm256_store_pd(n[p], vn[p]);
        _mm256_store_pd(l[p], vl[p]);
        _mm256_store_pd(h[p], vh[p]);
        _mm256_store_pd(b[p], vb[p]);
        for (int k = 0; k < kWidth && p * kWidth + k < count; ++k) {
            StateVariableFilter& filter = *blocks[p * kWidth + k].filter;
            filter.notch = n[p][k];
            filter.low = l[p][k];
            filter.high = h[p][k];
            filter.band = b[p][k];
        }
    }
}

void StateVariableFilter::runPackedGroups(Block* blocks, int count, VstInt32 frames)
{
    constexpr int kMostPacks = 3, kGroupLanes = 4 * kMostPacks;
    for (int groups = (count + kGroupLanes - 1) / kGroupLanes; groups > 0; --groups) {
        const int size = (count + groups - 1) / groups;
        switch ((size + 3) / 4) {
        case 3:
            runPacked<3>(blocks, size, frames);
            break;
        case 2:
            runPacked<2>(blocks, size, frames);
            break;
        default:
            runPacked<1>(blocks, size, frames);
            break;
        }
        blocks += size;
        count -= size;
    }
}

void StateVariableFilter::processInPlace(StateVariableFilter* const* filters, float* const* buffers, int count,
                                         VstInt32 frames)
{
    processInPlace(filters, buffers, count, frames, widest);
}

void StateVariableFilter::processInPlace(StateVariableFilter* const* filters, float* const* buffers, int count,
                                         VstInt32 frames, Lanes lanes)
{
    auto run = lanes == Lanes::kAvx ? &StateVariableFilter::runPackedGroups : &StateVariableFilter::runGroups;
    static_assert(kLanes == 5, "runGroups dispatches up to five lanes");
    constexpr int kPending = 4 * kLanes;
    Block pending[kPending];
    int waiting = 0;
    for (int i = 0; i < count; ++i) {
        StateVariableFilter& filter = *filters[i];
        Block block = filter.startBlock(buffers[i]);
        if (block.type < kNotch || block.type > kBandPass)
            continue; // filters nothing
        if (block.d != 0.0) { // driven: on its own
            filter.processInPlace(buffers[i], frames);
            continue;
        }
        pending[waiting++] = block;
        if (waiting == kPending) {
            run(pending, waiting, frames);
            waiting = 0;
        }
    }
    run(pending, waiting, frames);
}

const char* StateVariableFilter::typeName(VstInt32 type)
{
    static const char* const kNames[kTypeCount] = {"***", "Notch", "LowPass", "HighPass", "BandPass"};
    return type >= 0 && type < kTypeCount ? kNames[type] : kNames[kOff];
}
