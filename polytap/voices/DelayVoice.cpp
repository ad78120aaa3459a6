/*
 * Runs a feedback delay over a circular line of samples and converts its settings to and from host
 * values. Setters store into atomics; audio calls read them once per block, and effectiveLength
 * turns them into a length that walkLine uses to step round the line. A block is processed either
 * in one pass by render, or in two by readAhead and then writeBehind, which reuses the length and
 * feedback saved by the first. An effective length of 0 means there is no delay to run.
 */
#include "polytap/voices/DelayVoice.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "polytap/voices/SyncNoteTable.h"
#include "polytap/voices/Truncate.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// A synced note can last longer than the base size, so the line is ten times as long: a base size
// of 56000 gives 560000 samples.
constexpr VstInt32 kLineFactor = 10;
// The line length must stay an int32 count.
constexpr VstInt32 kMaxBaseSize = INT32_MAX / kLineFactor;

std::unique_ptr<float[]> allocateLine(VstInt32 baseSize)
{
    if (baseSize <= 0 || baseSize > kMaxBaseSize)
        return nullptr;
    // The trailing parentheses zero the line, which is read before it is first written. Failure
    // gives null instead of an exception.
    return std::unique_ptr<float[]>(new (std::nothrow) float[(size_t)baseSize * kLineFactor]());
}

} // namespace

// In the initialisers baseSize is the argument, not the member, so member order does not matter.
// It is kept even without a line, so delay values still convert.
DelayVoice::DelayVoice(VstInt32 baseSize) : line(allocateLine(baseSize)), baseSize(baseSize)
{
    if (line)
        length = baseSize * kLineFactor;
}

DelayVoice::~DelayVoice() = default;

void DelayVoice::clear()
{
    if (line)
        std::fill(line.get(), line.get() + length, 0.0f);
}

void DelayVoice::setParameter(VstInt32 index, float value)
{
    switch (index) {
    case kDelay:
        setDelay(truncateToInt32(value * (float)baseSize));
        break;
    case kVolume:
        setVolume(value);
        break;
    case kFeedback:
        setFeedback(value);
        break;
    case kSync:
        setSync(value > 0.5f);
        break;
    default:
        break;
    }
}

float DelayVoice::getParameter(VstInt32 index)
{
    switch (index) {
    case kDelay:
        return delayParameterValue();
    case kVolume:
        return volume.load(kRelaxed);
    case kFeedback:
        return feedback.load(kRelaxed);
    case kSync:
        return sync.load(kRelaxed) ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

void DelayVoice::setWritePosition(VstInt32 position)
{
    writePos = position;
}

// The delay is stored first because resize refuses any size below the stored delay. It stays
// stored even if the line cannot grow.
void DelayVoice::setDelay(VstInt32 samples)
{
    delaySamples.store(samples, kRelaxed);
    if (samples > baseSize)
        resize(samples);
}

void DelayVoice::resize(VstInt32 samples)
{
    if (sizeFrozen || samples <= 0 || samples == baseSize || delaySamples.load(kRelaxed) > samples)
        return;
    std::unique_ptr<float[]> grown = allocateLine(samples);
    // On failure the old line, length and base size all stay as they were. On success the new line
    // starts silent, so the old echoes are gone.
    if (!grown)
        return;
    line = std::move(grown);
    length = samples * kLineFactor;
    baseSize = samples;
}

void DelayVoice::setVolume(float value)
{
    volume.store(value, kRelaxed);
}

void DelayVoice::setFeedback(float value)
{
    feedback.store(value, kRelaxed);
}

void DelayVoice::setSync(bool on)
{
    sync.store(on, kRelaxed);
}

VstInt32 DelayVoice::getDelay() const
{
    return delaySamples.load(kRelaxed);
}

VstInt32 DelayVoice::getBaseSize() const
{
    return baseSize;
}

bool DelayVoice::getSync() const
{
    return sync.load(kRelaxed);
}

float DelayVoice::delayFraction() const
{
    // Can exceed 1 when the delay is larger than a base size that could not grow.
    return baseSize > 0 ? (float)delaySamples.load(kRelaxed) / (float)baseSize : 0.0f;
}

// The quotient can land just below the value that sets this many samples again;
// hosts save the value they read and set it back, so a session must not lose a
// sample each time. Moves up by the smallest steps (one or two) until it maps back.
float DelayVoice::delayParameterValue() const
{
    const VstInt32 samples = delaySamples.load(kRelaxed);
    float value = delayFraction();
    if (baseSize <= 0)
        return value;
    // With a base size of 41 and a delay of 1, 1/41 * 41 comes out just below 1 and would truncate
    // to 0; one step up gives exactly 1. The limit of four ends the loop if no value maps back.
    for (int step = 0; step < 4 && truncateToInt32(value * (float)baseSize) < samples; ++step)
        value = std::nextafter(value, 2.0f);
    return value;
}

// Length in whole samples for this block, or 0 when the setting is not positive or does not fit
// the line.
VstInt32 DelayVoice::effectiveLength(float samplesPerBeat) const
{
    if (!sync.load(kRelaxed)) {
        const VstInt32 samples = delaySamples.load(kRelaxed);
        return samples > 0 && samples <= length ? samples : 0;
    }
    const float samples = SyncNoteTable::noteLength(SyncNoteTable::entryFor(delayFraction())) * samplesPerBeat;
    // Also false for a length that is not finite (a host tempo of 0).
    if (!(samples >= 1.0f && samples < 2147483648.0f))
        return 0;
    // Converted only after the range check, since casting a float outside the int range is
    // undefined.
    const VstInt32 whole = (VstInt32)samples;
    return whole <= length ? whole : 0;
}

namespace {

// Adding 0.0f turns a negative zero into a positive one, so kStore leaves the same bits as adding
// to a cleared buffer, and kAddStored the same as storing first and adding that.
template <DelayVoice::Mix mix>
inline void mixInto(float& out, float wet)
{
    if constexpr (mix == DelayVoice::Mix::kAdd)
        out += wet;
    else if constexpr (mix == DelayVoice::Mix::kStore)
        out = 0.0f + wet;
    else
        out += 0.0f + wet;
}

} // namespace

// Hands stretch contiguous pieces of the line, with their offset in the block, and returns the
// next position without storing it; the caller decides whether to advance.
template <class Stretch>
VstInt32 DelayVoice::walkLine(VstInt32 frames, VstInt32 delay, Stretch stretch)
{
    VstInt32 pos = writePos >= 0 && writePos < length ? writePos : 0;
    // With a delay of 100, a position of 90 and 64 frames, the runs are 10 and 54 samples and the
    // walk ends at 54.
    for (VstInt32 done = 0; done < frames;) {
        // Up to the wrap; a single sample when the delay shrank below pos.
        const VstInt32 run = std::min(frames - done, std::max(delay - pos, 1));
        stretch(done, line.get() + pos, run);
        done += run;
        pos += run;
        if (pos >= delay)
            pos = 0;
    }
    return pos;
}

template <DelayVoice::Mix mix>
void DelayVoice::render(const float* input, float* output, VstInt32 frames, float samplesPerBeat)
{
    const float gain = feedback.load(kRelaxed);
    const float level = volume.load(kRelaxed);
    const VstInt32 delay = effectiveLength(samplesPerBeat);
    // Without a delay the input passes straight through at the voice's volume, and the line and
    // position stay as they are.
    if (delay == 0) {
        for (VstInt32 j = 0; j < frames; ++j)
            mixInto<mix>(output[j], input[j] * level);
        return;
    }
    // The circle is as long as the delay, so the cell at the position holds what was written one
    // delay ago. It must be read before the new sample replaces it.
    writePos = walkLine(frames, delay, [&](VstInt32 offset, float* __restrict taps, VstInt32 run) {
        const float* in = input + offset;
        float* out = output + offset;
        for (VstInt32 j = 0; j < run; ++j) {
            const float x = in[j];
            const float y = taps[j];
            taps[j] = x + y * gain;
            mixInto<mix>(out[j], y * level);
        }
    });
}

bool DelayVoice::readAhead(float* wet, VstInt32 frames, float samplesPerBeat)
{
    const float level = volume.load(kRelaxed);
    const VstInt32 delay = effectiveLength(samplesPerBeat);
    // A delay shorter than the block would need samples that writeBehind has yet to write. On
    // false, wet is untouched and the caller has to use another way.
    if (delay == 0 || delay < frames)
        return false;
    // Saved so that writeBehind visits the same cells with the same feedback even if a setting
    // changes in between.
    aheadLength = delay;
    aheadFeedback = feedback.load(kRelaxed);
    // The returned position is dropped on purpose: writeBehind must start from the same place.
    walkLine(frames, delay, [&](VstInt32 offset, const float* __restrict taps, VstInt32 run) {
        float* out = wet + offset;
        for (VstInt32 j = 0; j < run; ++j)
            mixInto<Mix::kStore>(out[j], taps[j] * level);
    });
    return true;
}

void DelayVoice::prefetch(VstInt32 frames) const
{
    if (writePos < 0 || writePos >= length)
        return;
    const float* cells = line.get() + writePos;
    // Stops at the end of the line and does not follow the wrap; this is only a hint, so cells
    // left out cost time, not correctness.
    const VstInt32 count = std::min(frames, length - writePos);
    constexpr VstInt32 kLineFloats = 64 / sizeof(float);
    for (VstInt32 j = 0; j < count; j += kLineFloats)
        __builtin_prefetch(cells + j, 1);
}

// Call only after readAhead returned true, with the same number of frames. This half stores the
// samples and advances the position.
void DelayVoice::writeBehind(const float* input, VstInt32 frames)
{
    const float gain = aheadFeedback;
    writePos = walkLine(frames, aheadLength, [&](VstInt32 offset, float* __restrict taps, VstInt32 run) {
        const float* in = input + offset;
        for (VstInt32 j = 0; j < run; ++j)
            taps[j] = in[j] + taps[j] * gain;
    });
}

// The template body lives in this file, so the three mixes are instantiated here for callers
// elsewhere.
template void DelayVoice::render<DelayVoice::Mix::kAdd>(const float*, float*, VstInt32, float);
template void DelayVoice::render<DelayVoice::Mix::kStore>(const float*, float*, VstInt32, float);
template void DelayVoice::render<DelayVoice::Mix::kAddStored>(const float*, float*, VstInt32, float);

void DelayVoice::process(const float* input, float* output, VstInt32 frames, float samplesPerBeat)
{
    render<Mix::kAdd>(input, output, frames, samplesPerBeat);
}

// Gives the table entry for the current delay whether or not sync is on.
VstInt32 DelayVoice::syncedNote() const
{
    return SyncNoteTable::entryFor(delayFraction());
}
