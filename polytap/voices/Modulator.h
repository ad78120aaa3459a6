// Polytap's modulators: each moves one plug-in parameter between a minimum and
// a maximum along a sine, a square, a rising ramp or (StepModulator) a table of
// step values, once per audio block.
#pragma once

#include <atomic>
#include <memory>

#include "polytap/voices/CountedObject.h"
#include "polytap/voices/SectionLock.h"
#include "shell/AEffect.h"

// What a modulator needs of the plug-in. PolytapPlugin implements it with the
// operations it already has from AudioEffectX (same names and signatures; its
// overrides serve both bases).
class ModulationTarget {
public:
    virtual float getParameter(VstInt32 index) = 0;
    virtual void setParameter(VstInt32 index, float value) = 0;
    // Sets the parameter and reports the value to the host.
    virtual void setParameterAutomated(VstInt32 index, float value) = 0;
    virtual float getSampleRate() const = 0;

protected:
    ~ModulationTarget() = default;
};

class Modulator : public CountedObject {
public:
    // The modulator's parameters as the plug-in exposes them (15 per modulator).
    enum Parameter { kType, kIndex, kSpeed, kMin, kMax, kSync, kPower, kFirstStep };
    static constexpr VstInt32 kParameterCount = 15;
    enum Shape { kSine, kSquare, kRamp, kSteps };

    // Power off, target index 0, min 0, max 1, sine, speed 0.8, synced, no target.
    Modulator() = default;

    virtual void setTargetIndex(VstInt32 index);
    virtual VstInt32 getTargetIndex() const;
    virtual void setMinimum(float value);
    virtual void setMaximum(float value);
    virtual float getMinimum() const;
    virtual float getMaximum() const;
    // Sample rate from the target, phase 0.
    virtual void reset();
    // Once per block on the audio thread: frames of the block, host tempo in
    // beats per minute (0 without time information), whether the host writes
    // automation. A synced modulator without a usable tempo holds still (no
    // read, no write, the phase does not advance). Never allocates.
    virtual void tick(VstInt32 frames, double tempo, bool automationWriting);
    // Non-owning; set once by the plug-in.
    virtual void setTarget(ModulationTarget* target);
    virtual void setPower(bool on);
    virtual bool getPower() const;

    void setShape(VstInt32 shape);
    VstInt32 getShape() const;
    void setSpeed(float value);
    float getSpeed() const;
    void setSync(bool on);
    bool getSync() const;

    // The plug-in's view of the modulator, k as in Parameter: 0 "Type" (shape
    // = integer part of 3 x v), 1 "Index" (the raw parameter number), 2 "Speed",
    // 3 "Min", 4 "Max", 5 "Sync", 6 "Power"; 7 ... 14 are the step values of a
    // StepModulator. Not clamped; other k are ignored and read 0.0.
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index) const;

protected:
    // Period base D in samples: free running (speed + 0.0000001) x 2 x rate,
    // synced the selected note at the tempo. 0 when no period can be formed
    // (synced without a positive tempo, no sample rate): the modulator holds.
    double periodBase(double tempo) const;
    // Step 1 of every tick: power, speed and period; D when the tick runs, else 0.
    double startTick(double tempo) const;
    // Advances the phase by the block and returns it.
    float advancePhase(VstInt32 frames);
    void send(VstInt32 index, float value, bool automationWriting);

    ModulationTarget* target = nullptr;

private:
    std::atomic<VstInt32> targetIndex{0};
    std::atomic<float> minimum{0.0f};
    std::atomic<float> maximum{1.0f};
    std::atomic<bool> power{false};
    std::atomic<VstInt32> shape{kSine};
    std::atomic<float> phase{0.0f};
    std::atomic<float> speed{0.8f};
    std::atomic<float> sampleRate{44100.0f};
    std::atomic<bool> sync{true};
};

class StepModulator : public Modulator {
public:
    StepModulator() = default;

    // Steps shape: walks the table once per cycle, sending a value whenever it
    // differs from the target's. Other shapes run Modulator's tick.
    void tick(VstInt32 frames, double tempo, bool automationWriting) override;

    // Replaces the table by count entries, i / count for odd i and 0.0 for even
    // i. The same count again, a count below 1, or a failed allocation keeps the
    // table. Allocates: call it outside the audio thread (the plug-in sets 8
    // right after construction).
    void setStepCount(VstInt32 count);
    VstInt32 getStepCount() const;
    // Entries at or beyond the count are ignored (set) or read 0.0 (get).
    void setStep(VstInt32 index, float value);
    float getStep(VstInt32 index) const;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) const override;

private:
    // Guarded by tableLock.
    std::unique_ptr<float[]> table;
    VstInt32 stepCount = 0;
    mutable SectionLock tableLock;
};
