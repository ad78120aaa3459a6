/*
 * Moves one parameter of a target per modulator, once per block, from a phase counted in samples.
 * A tick asks startTick for a period, where 0 means hold, reads the target's current value,
 * advances the phase, maps it through the shape into the range from minimum to maximum and sends
 * the result if it differs enough. StepModulator takes its values from a table guarded by a lock
 * and leaves the other shapes to the base tick. setTarget belongs before reset, which takes the
 * sample rate from the target.
 */
#include "polytap/voices/Modulator.h"

#include <cmath>
#include <new>

#include "polytap/voices/SyncNoteTable.h"
#include "polytap/voices/Truncate.h"

namespace {

// Relaxed order is enough because each setting stands alone; a tick may see a new minimum beside
// an old maximum.
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr double kPi = 3.14159265358979323846;
constexpr double kThreeHalvesPi = 4.71238898038469; // a sine cycle starts at its minimum

// Position p (whole samples) within a cycle of whole samples: p - k x cycle in
// 1 ... cycle for p above the cycle, p itself otherwise. fmod stands for the
// repeated subtraction, so a phase of any size costs the same and stays exact.
double positionInCycle(double phase, double cycle)
{
    // With a cycle of 100, 100 stays 100, 101 becomes 1 and 250 becomes 50. Taking 1 off before
    // fmod and adding it after makes an exact multiple land on the cycle, not on 0.
    const double p = std::trunc(phase);
    return p > cycle ? std::fmod(p - 1.0, cycle) + 1.0 : p;
}

} // namespace

void Modulator::setTargetIndex(VstInt32 index)
{
    targetIndex.store(index, kRelaxed);
}

VstInt32 Modulator::getTargetIndex() const
{
    return targetIndex.load(kRelaxed);
}

void Modulator::setMinimum(float value)
{
    minimum.store(value, kRelaxed);
}

void Modulator::setMaximum(float value)
{
    maximum.store(value, kRelaxed);
}

float Modulator::getMinimum() const
{
    return minimum.load(kRelaxed);
}

float Modulator::getMaximum() const
{
    return maximum.load(kRelaxed);
}

void Modulator::reset()
{
    if (target)
        sampleRate.store(target->getSampleRate(), kRelaxed);
    phase.store(0.0f, kRelaxed);
}

void Modulator::setTarget(ModulationTarget* newTarget)
{
    // A plain pointer, unlike the atomic settings, so it must not change while a tick runs.
    target = newTarget;
}

void Modulator::setPower(bool on)
{
    power.store(on, kRelaxed);
}

bool Modulator::getPower() const
{
    return power.load(kRelaxed);
}

void Modulator::setShape(VstInt32 value)
{
    shape.store(value, kRelaxed);
}

VstInt32 Modulator::getShape() const
{
    return shape.load(kRelaxed);
}

void Modulator::setSpeed(float value)
{
    speed.store(value, kRelaxed);
}

float Modulator::getSpeed() const
{
    return speed.load(kRelaxed);
}

void Modulator::setSync(bool on)
{
    sync.store(on, kRelaxed);
}

bool Modulator::getSync() const
{
    return sync.load(kRelaxed);
}

double Modulator::periodBase(double tempo) const
{
    const double rate = sampleRate.load(kRelaxed);
    const float s = speed.load(kRelaxed);
    double period;
    if (sync.load(kRelaxed)) {
        if (!(tempo > 0.0)) // no tempo from the host: no note length
            return 0.0;
        period = SyncNoteTable::noteLength(SyncNoteTable::entryFor(s)) * (60.0 / tempo) * rate;
    } else {
        // Speed 0.5 at 44100 Hz gives about 44100 samples; the sine takes twice that for a full
        // cycle.
        period = (s + 0.0000001) * 2.0 * rate;
    }
    // The ticks divide by values built from this result, so negative, infinite and NaN periods
    // become 0, the sign to hold.
    return period > 0.0 && std::isfinite(period) ? period : 0.0;
}

double Modulator::startTick(double tempo) const
{
    if (!target || !power.load(kRelaxed))
        return 0.0;
    // Speed 0 stops only a free-running modulator; when synced, the speed merely selects a note.
    if (!sync.load(kRelaxed) && speed.load(kRelaxed) == 0.0f)
        return 0.0;
    return periodBase(tempo);
}

float Modulator::advancePhase(VstInt32 frames)
{
    const float advanced = phase.load(kRelaxed) + frames;
    phase.store(advanced, kRelaxed);
    return advanced;
}

void Modulator::send(VstInt32 index, float value, bool automationWriting)
{
    if (automationWriting)
        target->setParameterAutomated(index, value);
    else
        target->setParameter(index, value);
}

void Modulator::tick(VstInt32 frames, double tempo, bool automationWriting)
{
    const double period = startTick(tempo);
    if (period == 0.0)
        return;
    // Read once, so that the value read and the value sent concern the same parameter even if the
    // index changes meanwhile.
    const VstInt32 index = targetIndex.load(kRelaxed);
    const float current = target->getParameter(index);
    const double position = advancePhase(frames);
    const float low = minimum.load(kRelaxed);
    const float high = maximum.load(kRelaxed);
    float value;
    switch (shape.load(kRelaxed)) {
    case kSine:
        // Starts at low, reaches high after one period and is back at low after two.
        value = (float)(low + (0.5 * std::sin(kPi * position / period + kThreeHalvesPi) + 0.5) * (high - low));
        break;
    case kSquare:
        value = std::sin(kPi * position / period) > 0.0 ? high : low;
        break;
    case kRamp: {
        // The added 1 keeps the cycle at 1 or more, so a very short period cannot lead to a
        // division by zero below.
        const double cycle = std::trunc(2.0 * period + 1.0);
        value = (float)(low + (positionInCycle(position, cycle) / cycle) * (high - low));
        break;
    }
    default:
        // kSteps on a plain Modulator lands here too: the phase moves on, but nothing is sent.
        value = current;
        break;
    }
    // Changes below the hundredth step are not sent.
    if (truncateToInt32(100.0f * value) == truncateToInt32(100.0f * current))
        return;
    // Hundredths are compared after truncation: 0.501 to 0.509 is held back, 0.509 to 0.511 is
    // sent.
    send(index, value, automationWriting);
}

void Modulator::setParameter(VstInt32 index, float value)
{
    switch (index) {
    case kType:
        // 0.5 gives 1.5 and so the square; it takes 1.0 to reach kSteps.
        setShape(truncateToInt32(3.0f * value));
        break;
    case kIndex:
        setTargetIndex(truncateToInt32(value));
        break;
    case kSpeed:
        setSpeed(value);
        break;
    case kMin:
        setMinimum(value);
        break;
    case kMax:
        setMaximum(value);
        break;
    case kSync:
        setSync(value > 0.5f);
        break;
    case kPower:
        setPower(value > 0.5f);
        break;
    default:
        break;
    }
}

float Modulator::getParameter(VstInt32 index) const
{
    switch (index) {
    case kType:
        return (float)getShape() / 3.0f;
    case kIndex:
        return (float)getTargetIndex();
    case kSpeed:
        return getSpeed();
    case kMin:
        return getMinimum();
    case kMax:
        return getMaximum();
    case kSync:
        return getSync() ? 1.0f : 0.0f;
    case kPower:
        return getPower() ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

void StepModulator::tick(VstInt32 frames, double tempo, bool automationWriting)
{
    if (getShape() != kSteps) {
        Modulator::tick(frames, tempo, automationWriting);
        return;
    }
    const double period = startTick(tempo);
    if (period == 0.0)
        return;
    const VstInt32 index = getTargetIndex();
    const float current = target->getParameter(index);
    const double position = advancePhase(frames);
    float entry;
    {
        // The lock ends before the send below, so the target's setters do not run while this scope
        // holds it.
        SectionLock::Scope scope(tableLock);
        const VstInt32 count = stepCount;
        if (count <= 0)
            return;
        // A free-running step lasts as long as a whole sine cycle, a synced one one note.
        const double cycle = getSync() ? std::trunc(period * count + 1.0) : std::trunc(period * count * 2.0 + 1.0);
        // Eight synced steps of 22050 samples make a cycle of 176401; position 50000 gives a t of
        // about 0.283 and so step 2.
        const double t = positionInCycle(position, cycle) / cycle;
        VstInt32 step = truncateToInt32(count * t);
        if (step < 0)
            step = 0;
        else if (step >= count) // t is 1.0 at the end of a cycle
            step = count - 1;
        entry = table[step];
    }
    const float low = getMinimum();
    const float value = low + entry * (getMaximum() - low);
    // Any difference is sent here, without the base tick's hundredth threshold.
    if (value != current)
        send(index, value, automationWriting);
}

void StepModulator::setStepCount(VstInt32 count)
{
    if (count < 1 || count == getStepCount())
        return;
    std::unique_ptr<float[]> fresh(new (std::nothrow) float[count]);
    if (!fresh)
        return;
    for (VstInt32 i = 0; i < count; ++i)
        fresh[i] = i % 2 ? (float)i / (float)count : 0.0f;
    // Declared after fresh, so it is destroyed first. Table and count change under one lock, so a
    // tick cannot index past the table.
    SectionLock::Scope scope(tableLock);
    table.swap(fresh); // the old table is freed after the lock is left
    stepCount = count;
}

VstInt32 StepModulator::getStepCount() const
{
    SectionLock::Scope scope(tableLock);
    return stepCount;
}

void StepModulator::setStep(VstInt32 index, float value)
{
    SectionLock::Scope scope(tableLock);
    if (index >= 0 && index < stepCount)
        table[index] = value;
}

float StepModulator::getStep(VstInt32 index) const
{
    SectionLock::Scope scope(tableLock);
    return index >= 0 && index < stepCount ? table[index] : 0.0f;
}

void StepModulator::setParameter(VstInt32 index, float value)
{
    // Indices 7 to 14 reach steps 0 to 7; later steps of a longer table need setStep.
    if (index >= kFirstStep && index < kParameterCount)
        setStep(index - kFirstStep, value);
    else
        Modulator::setParameter(index, value);
}

float StepModulator::getParameter(VstInt32 index) const
{
    if (index >= kFirstStep && index < kParameterCount)
        return getStep(index - kFirstStep);
    return Modulator::getParameter(index);
}
