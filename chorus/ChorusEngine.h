// The chorus and flanger kernel: two delay lines read at a fixed delay plus
// the excursion of one triangle LFO (the right channel at a lagging phase),
// fed back into their lines and mixed with the dry input. No host types.
//
// Settings are written by the parameter thread and read by the audio thread
// once per block (relaxed atomics: whole 32-bit values, no locks). The lines
// hold the ring of the largest sized rate from construction on; a new ring
// length or a clear asked for on another thread is taken over by the audio
// thread at the start of its next block, so no line is ever freed or written
// under a running block.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/ByteBuffer.h"

// 3600 phase units are one LFO cycle.
struct ChorusLfo {
    static constexpr float kCycle = 3600.0f;

    // The rate the increment is computed with; set once, at construction.
    float sampleRate = 0.0f;
    std::atomic<float> frequency{0.0f};
    std::atomic<float> depth{0.0f}; // peak excursion in samples
    std::atomic<float> increment{0.0f};
    float phase = 0.0f; // audio thread only

    void setFrequency(float hz);
    void setDepth(float samples) { depth.store(samples, std::memory_order_relaxed); }
};

class ChorusEngine {
public:
    // Rings of 40 ms are sized for rates up to this; beyond it the delay is limited to the ring.
    static constexpr float kLargestSizedRate = 768000.0f;
    // k = 1 / 1800 in single precision.
    static constexpr float kSlope = 1.0f / 1800.0f;

    explicit ChorusEngine(float sampleRate);

    // Floats per line for a rate: 1 + 40 ms of samples (1765 at 44100 Hz).
    static int32_t ringLengthFor(float sampleRate);
    // Grows the ring (zeroed) when a rate needs more than it holds; never shrinks it, so
    // delays computed at any earlier rate still fit.
    void fitSampleRate(float sampleRate);

    // Zeroes both lines before the next block; the write position and the LFO phase stay.
    void clearLines() { clearPending_.store(true, std::memory_order_relaxed); }
    // Adds the effect to the outputs. Inputs and outputs may be the same buffers.
    void process(const float* inL, const float* inR, float* outL, float* outR, int32_t frames)
    {
        run<true>(inL, inR, outL, outR, frames);
    }
    // Writes the effect over the outputs: what process adds onto cleared outputs, to the bit.
    void processReplacing(const float* inL, const float* inR, float* outL, float* outR, int32_t frames)
    {
        run<false>(inL, inR, outL, outR, frames);
    }

    void setDelayOffset(float samples) { delayOffset_.store(samples, std::memory_order_relaxed); }
    void setStereoOffset(float units) { stereoOffset_.store(units, std::memory_order_relaxed); }
    void setFeedbackGain(float gain) { feedbackGain_.store(gain, std::memory_order_relaxed); }
    void setGains(float dry, float wet)
    {
        dryGain_.store(dry, std::memory_order_relaxed);
        wetGain_.store(wet, std::memory_order_relaxed);
    }
    ChorusLfo& lfo() { return lfo_; }
    const ChorusLfo& lfo() const { return lfo_; }

    // Triangle excursion e(p) in samples for a phase p in 0 ... 3600.
    static float excursion(float phase, float depth);
    // The left channel's excursion now, over the depth (0 without depth): 0 ... 1.
    float excursionRatio() const;

    int32_t ringLength() const { return ringLength_.load(std::memory_order_relaxed); }
    int32_t writePosition() const { return writePosition_; }
    float delayOffset() const { return delayOffset_.load(std::memory_order_relaxed); }
    float stereoOffset() const { return stereoOffset_.load(std::memory_order_relaxed); }
    float feedbackGain() const { return feedbackGain_.load(std::memory_order_relaxed); }
    float dryGain() const { return dryGain_.load(std::memory_order_relaxed); }
    float wetGain() const { return wetGain_.load(std::memory_order_relaxed); }
    const float* leftLine() const { return leftLine_.as<float>(); }
    const float* rightLine() const { return rightLine_.as<float>(); }

private:
    template <bool accumulate>
    void run(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);
    // The ring length and the clear asked for since the last block; true when the lines can be used.
    bool takeRequests();

    ByteBuffer leftLine_;
    ByteBuffer rightLine_;
    std::atomic<int32_t> ringLength_{0}; // asked for
    std::atomic<bool> clearPending_{false};
    int32_t activeLength_ = 0;  // audio thread only: the ring the lines run
    int32_t writePosition_ = 0; // audio thread only
    std::atomic<float> delayOffset_{0.0f};
    ChorusLfo lfo_;
    std::atomic<float> stereoOffset_{0.0f}; // right channel's phase lag, 0 ... 1800
    std::atomic<float> feedbackGain_{0.0f};
    std::atomic<float> dryGain_{0.0f};
    std::atomic<float> wetGain_{0.0f};
};
