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
constexpr VstInt32 kMaxFrames = 44100; // longest block; every buffer holds this many samples

// The host's side of one block. `inputChannels` / `outputChannels` are the
// entries in the host's arrays (the descriptor's counts), which can be fewer
// than the network's channel counts after a speaker-arrangement change.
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

    // False when a buffer could not be allocated: the network then must not process.
    bool ready() const { return places_ && (sums_ || outputs_ == 0); }

    // Channel counts (each 0 ... kMaxChannels) and one output sum per output.
    // The routes are recomputed from the stored choices. False when the sums
    // could not be allocated (the network is then not ready).
    bool setChannelCounts(int inputs, int outputs);
    int inputCount() const { return inputs_; }
    int outputCount() const { return outputs_; }
    int inputPlaces() const { return inputs_ + outputs_ + kNumBuses; }
    int outputPlaces() const { return outputs_ + kNumBuses; }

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

    // One block of 1 ... kMaxFrames frames: zero the sums and buses, run the
    // voices in order, blend into the host's connected outputs.
    void process(const HostBlock& host, VstInt32 frames, float samplesPerBeat);

private:
    // Integer part of value x places, or 0 when that is not a place number.
    static int32_t route(float value, int places);
    float* bus(int index) const { return places_.get() + (size_t)index * kMaxFrames; }
    float* silence() const { return bus(kNumBuses); }
    float* sum(int index) const { return sums_.get() + (size_t)index * kMaxFrames; }
    float* source(int32_t route, const HostBlock& host) const;
    float* destination(int32_t route) const;

    std::unique_ptr<float[]> places_; // the internal buses, then the silence
    std::unique_ptr<float[]> sums_;   // one per output
    int inputs_ = 0;
    int outputs_ = 0;
    std::atomic<float> mix_{0.5f};
    std::atomic<float> inputChoice_[kNumVoices] = {};
    std::atomic<float> outputChoice_[kNumVoices] = {};
    std::atomic<int32_t> inputRoute_[kNumVoices] = {};
    std::atomic<int32_t> outputRoute_[kNumVoices] = {};
    FilteredDelayVoice voices_[kNumVoices];
};

} // namespace polytap
