#include "polytap/voices/StateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

template <int type>
void StateVariableFilter::run(const float* source, float* destination, VstInt32 frames)
{
    double f, q, d;
    {
        SectionLock::Scope scope(lock);
        f = frequencyCoefficient;
        q = dampingCoefficient;
        d = drive.load(kRelaxed);
    }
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
    Block block{this, buffer, getType(), 0.0, 0.0, 0.0};
    SectionLock::Scope scope(lock);
    block.f = frequencyCoefficient;
    block.q = dampingCoefficient;
    block.d = drive.load(kRelaxed);
    return block;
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

void StateVariableFilter::processInPlace(StateVariableFilter* const* filters, float* const* buffers, int count,
                                         VstInt32 frames)
{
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
            runGroups(pending, waiting, frames);
            waiting = 0;
        }
    }
    runGroups(pending, waiting, frames);
}

const char* StateVariableFilter::typeName(VstInt32 type)
{
    static const char* const kNames[kTypeCount] = {"***", "Notch", "LowPass", "HighPass", "BandPass"};
    return type >= 0 && type < kTypeCount ? kNames[type] : kNames[kOff];
}
