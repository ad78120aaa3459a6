// The equaliser's signal path: a low shelf, a peaking band and a high shelf in
// series on each of two channels, each band switchable. No host types: the
// plug-in maps its parameters onto design() and switchBand().
#pragma once

#include <atomic>

#include "EqBiquad.h"

class FilterBank {
public:
    enum Band { kLow, kMid, kHigh };
    static constexpr int kNumBands = 3;
    static constexpr int kNumChannels = 2;
    // Frames of scratch room before any setScratchSize (the host's default block size).
    static constexpr int kInitialScratchFrames = 1024;

    // How many filters a vector holds: one channel's bands in each of two SSE2
    // registers (every target), or both channels' in one AVX register (where the
    // processor has it). Both give the same samples (a NaN may come out with
    // another sign: which of two NaNs an addition passes on is the compiler's choice).
    enum class Lanes { kSse, kAvx };
    static Lanes widestLanes();
    // AVX on 32-bit x86, whose eight vector registers cannot hold the SSE2
    // lanes' state (it went round through the stack); SSE2 on x86-64, whose
    // sixteen can, so that its output stays as it was to the bit.
    static Lanes defaultLanes() { return sizeof(void*) == 4 ? widestLanes() : Lanes::kSse; }

    explicit FilterBank(Lanes lanes = defaultLanes());
    ~FilterBank();
    FilterBank(const FilterBank&) = delete;
    FilterBank& operator=(const FilterBank&) = delete;

    // Rates that are not positive and finite are ignored.
    void setDesignRate(float rate);
    float getDesignRate() const { return designRate; }

    static EqBandType typeOf(Band band) { return band == kLow ? kLowShelf : band == kMid ? kPeak : kHighShelf; }

    // Designs both channels' filters of a band from normalised values at the design rate.
    void design(Band band, float frequency, float q, float gain);
    // On (value above 0.5) also restarts both filters of the band from zero state.
    void switchBand(Band band, float value);
    bool bandIsOn(Band band) const { return bandOn[band].load(); }

    // Room for the accumulating process; false when it cannot be had (the old room is kept).
    bool setScratchSize(int frames);
    int getScratchSize() const { return scratchFrames; }

    // Outputs = the filtered inputs. Inputs and outputs may be the same arrays.
    // A filter that a block leaves with a state that is not finite (after a
    // not-a-number or infinite input) starts the next block from zero.
    void processReplacing(const float* const* inputs, float* const* outputs, int frames);
    // Outputs += the filtered inputs, through the scratch arrays in pieces that fit them.
    void process(const float* const* inputs, float* const* outputs, int frames);

    const EqBiquad& filter(int channel, Band band) const { return filters[channel][band]; }

private:
    void filterInPlace(float* left, float* right, int frames);

    const Lanes lanes;
    EqBiquad filters[kNumChannels][kNumBands];
    // The audio thread's own copy of each filter's coefficients: the last set
    // read whole, kept for a block that meets a design being written.
    EqCoefficients inUse[kNumChannels][kNumBands];
    std::atomic<bool> bandOn[kNumBands];
    float designRate;
    float* scratchLeft;
    float* scratchRight;
    int scratchFrames;
};
