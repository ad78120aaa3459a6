// The voice filter: a state-variable filter run twice per sample with notch,
// lowpass, highpass and bandpass outputs, behind the abstract FilterBase.
#pragma once

#include <atomic>
#include <cstdint>

#include "polytap/voices/CountedObject.h"
#include "polytap/voices/SectionLock.h"
#include "shell/AEffect.h"

class FilterBase : public CountedObject {
public:
    explicit FilterBase(float sampleRate) : sampleRate(sampleRate) {}

    virtual void setSampleRate(float rate) { sampleRate.store(rate, std::memory_order_relaxed); }
    virtual void setParameter(VstInt32 index, float value) { (void)index; (void)value; }
    virtual float getParameter(VstInt32 index) { (void)index; return 0.0f; }
    virtual VstInt32 parameterCount() { return 0; }
    virtual void resume() {}

    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }

private:
    std::atomic<float> sampleRate;
};

class StateVariableFilter : public FilterBase {
public:
    enum Parameter { kCutoff, kResonance, kDrive, kType };
    enum Type { kOff, kNotch, kLowPass, kHighPass, kBandPass };
    static constexpr VstInt32 kTypeCount = 5;

    // Type notch, zero state, coefficients computed at once.
    explicit StateVariableFilter(float sampleRate);

    // Stores the rate and recomputes the coefficients.
    void setSampleRate(float rate) override;
    // k 0 cutoff, 1 resonance, 2 drive (v x 0.1), 3 type (integer part of 4 x v).
    // Every set recomputes the coefficients; the state is never reset.
    void setParameter(VstInt32 index, float value) override;
    // Keeps the state, unless it is no longer finite: then it is zeroed.
    void resume() override;
    float getParameter(VstInt32 index) override;
    VstInt32 parameterCount() override { return 4; }

    // Filters source into destination; type off copies.
    virtual void process(const float* source, float* destination, VstInt32 frames);
    // Filters the buffer in place; type off leaves it untouched.
    virtual void processInPlace(float* buffer, VstInt32 frames);
    // processInPlace of count distinct filters, each on its own buffer, with
    // the same result per filter. What bounds one filter is the latency of its
    // chain of 64-bit operations, not the processor's throughput, so the chains
    // of several filters run side by side.
    static void processInPlace(StateVariableFilter* const* filters, float* const* buffers, int count,
                               VstInt32 frames);

    // How processInPlace of several filters runs their chains: one filter per
    // scalar register, or four per AVX register (where the processor has AVX).
    // Both give the same results to the bit.
    enum class Lanes { kScalar, kAvx };
    static Lanes widestLanes();
    static void processInPlace(StateVariableFilter* const* filters, float* const* buffers, int count,
                               VstInt32 frames, Lanes lanes);

    // "***", "Notch", "LowPass", "HighPass", "BandPass"; "***" for a type
    // outside 0 ... 4 (such a type filters nothing).
    static const char* typeName(VstInt32 type);
    VstInt32 getType() const { return filterType.load(std::memory_order_relaxed); }

    struct Coefficients {
        double frequency; // f
        double damping;   // q
    };
    // The pair as last computed, read under the lock.
    Coefficients coefficients() const;

private:
    struct Block;
    // Most filters run side by side in one group: the registers of x86-64 hold five chains.
    static constexpr int kLanes = 5;
    template <int lanes>
    static void runSideBySide(Block* blocks, VstInt32 frames);
    static void runGroups(Block* blocks, int count, VstInt32 frames);
    template <int packs>
    static void runPacked(Block* blocks, int count, VstInt32 frames);
    static void runPackedGroups(Block* blocks, int count, VstInt32 frames);
    // The block set-up: coefficients, drive, type, state.
    Block startBlock(float* buffer);
    // The pair for a block, read under the lock when it changed since the last block.
    Coefficients blockCoefficients();
    void recompute();
    template <int type>
    void run(const float* source, float* destination, VstInt32 frames);
    template <int type, bool driven>
    void run(const float* source, float* destination, VstInt32 frames, double f, double q, double d);

    std::atomic<float> cutoff{0.0f};
    std::atomic<double> resonance{0.0};
    std::atomic<float> drive{0.0f};
    std::atomic<VstInt32> filterType{kNotch};
    // Guarded by lock.
    double frequencyCoefficient = 0.0;
    double dampingCoefficient = 0.0;
    // Counts the pairs written (under the lock), so a block sees whether its copy is current.
    std::atomic<uint32_t> pairVersion{0};
    // Audio thread only.
    struct {
        Coefficients pair;
        uint32_t version;
    } blockPair{{0.0, 0.0}, ~0u};
    double notch = 0.0, low = 0.0, high = 0.0, band = 0.0;
    mutable SectionLock lock;
};
