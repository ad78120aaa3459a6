// The signal side of Polytap without the host: ten voices, the places they
// read from and add into (host channels, output sums, internal buses), and the
// wet/dry blend into the host's outputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "polytap/voices/FilteredDelayVoice.h"
#include "shell/AEffect.h"

namespace polytap {

constexpr int kNumVoices = 10;
constexpr int kNumBuses = 4;
constexpr int kMaxChannels = 20;
constexpr VstInt32 kMaxFrames = 44100; // longest block
// The network runs a block in pieces of at most this many frames; every buffer
// holds one piece, so the buffers and the voices' wet buffers stay in the cache.
constexpr VstInt32 kPieceFrames = FilteredDelayVoice::kPieceFrames;

// The host's side of one block. `inputChannels` / `outputChannels` are the
// entries in the host's arrays (the descriptor's counts), which can be fewer
// than the network's channel counts after a speaker-arrangement change. The
// host's buffers are only read: hosts may share an input between plug-ins.
struct HostBlock {
    float** inputs = nullptr;
    float** outputs = nullptr;
    int inputChannels = 0;
    int outputChannels = 0;
    bool inputConnected[kMaxChannels] = {};
    bool outputConnected[kMaxChannels] = {};
};

class DelayNetwork {
public:
    DelayNetwork();
    DelayNetwork(const DelayNetwork&) = delete;
    DelayNetwork& operator=(const DelayNetwork&) = delete;

    // False when the buffers could not be allocated: the network then must not process.
    bool ready() const { return places_ != nullptr; }

    // Channel counts, each 0 ... kMaxChannels; the routes are recomputed from
    // the stored choices. The buffers for the largest counts exist from
    // construction, so a change allocates nothing and is safe while a block runs
    // (that block then uses the counts it started with).
    void setChannelCounts(int inputs, int outputs);
    int inputCount() const { return counts().inputs; }
    int outputCount() const { return counts().outputs; }
    int inputPlaces() const { return counts().inputPlaces(); }
    int outputPlaces() const { return counts().outputPlaces(); }

    // Route number of a routing value for a number of places: the integer part
    // of value x places, except that a value within rounding of a place boundary
    // takes that place (stored routes are six-decimal roundings such as 0.333333
    // for 2 / 6). 0 when that is not a place number.
    static int32_t route(float value, int places);

    // Routing parameters: a choice is the parameter value, the route the place
    // number derived from it (0 for none and for any value outside the table).
    void setInputChoice(int voice, float value);
    void setOutputChoice(int voice, float value);
    float inputChoice(int voice) const { return inputChoice_[voice].load(std::memory_order_relaxed); }
    float outputChoice(int voice) const { return outputChoice_[voice].load(std::memory_order_relaxed); }
    int inputRoute(int voice) const { return inputRoute_[voice].load(std::memory_order_relaxed); }
    int outputRoute(int voice) const { return outputRoute_[voice].load(std::memory_order_relaxed); }

    void setMix(float value) { mix_.store(value, std::memory_order_relaxed); }
    float mix() const { return mix_.load(std::memory_order_relaxed); }

    FilteredDelayVoice& voice(int index) { return voices_[index]; }
    const FilteredDelayVoice& voice(int index) const { return voices_[index]; }

    // One block of 1 ... kMaxFrames frames, piece by piece: zero the sums and
    // buses, run the voices in order, blend into the host's connected outputs.
    // Pieces give the same sound as one block: each voice runs sample by sample.
    void process(const HostBlock& host, VstInt32 frames, float samplesPerBeat);

private:
    // Both counts in one value, so that a block reads a pair that belongs together.
    struct Counts {
        int inputs;
        int outputs;
        int inputPlaces() const { return inputs + outputs + kNumBuses; }
        int outputPlaces() const { return outputs + kNumBuses; }
    };
    Counts counts() const
    {
        const int32_t packed = counts_.load(std::memory_order_relaxed);
        return {packed & 0xff, packed >> 8};
    }
    // The places of one block: where a route reads and writes, for the block's counts.
    struct BlockPlaces;
    void processPiece(BlockPlaces& places, const HostBlock& host, VstInt32 offset, VstInt32 frames,
                      float samplesPerBeat, float dry);

    // One buffer of kPieceFrames samples each: the internal buses, the silence, an
    // output sum per possible output, then a copy of each possible host input.
    float* buffer(int index) const { return places_.get() + (size_t)index * kPieceFrames; }
    float* bus(int index) const { return buffer(index); }
    float* silence() const { return buffer(kNumBuses); }
    float* sum(int index) const { return buffer(kNumBuses + 1 + index); }
    float* inputCopy(int index) const { return buffer(kNumBuses + 1 + kMaxChannels + index); }

    std::unique_ptr<float[]> places_;
    std::atomic<int32_t> counts_{0};
    std::atomic<float> mix_{0.5f};
    std::atomic<float> inputChoice_[kNumVoices] = {};
    std::atomic<float> outputChoice_[kNumVoices] = {};
    std::atomic<int32_t> inputRoute_[kNumVoices] = {};
    std::atomic<int32_t> outputRoute_[kNumVoices] = {};
    FilteredDelayVoice voices_[kNumVoices];
};

} // namespace polytap
