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
    double n = notch, l = low, h = high, b = band;
    for (VstInt32 j = 0; j < frames; ++j) {
        const double x = source[j];
        n = x - q * b;
        l = l + f * b;
        h = n - l;
        b = b + f * h - d * (b * b * b);
        const double first = selected<type>(n, l, h, b);
        n = x - q * b;
        l = l + f * b;
        h = n - l;
        b = b + f * h - d * (b * b * b);
        destination[j] = (float)(0.5 * first + 0.5 * selected<type>(n, l, h, b));
    }
    notch = n;
    low = l;
    high = h;
    band = b;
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

const char* StateVariableFilter::typeName(VstInt32 type)
{
    static const char* const kNames[kTypeCount] = {"***", "Notch", "LowPass", "HighPass", "BandPass"};
    return type >= 0 && type < kTypeCount ? kNames[type] : kNames[kOff];
}
