#include "DelayNetwork.h"

#include <cmath>
#include <cstring>
#include <new>

#include "polytap/voices/Truncate.h"

namespace polytap {

namespace {

constexpr int kBuffers = kNumBuses + 1 + 2 * kMaxChannels;
// Keeps silent inputs off the denormal range in the voices' feedback loops.
constexpr float kDenormalOffset = 1e-20f;
// How far a stored routing value may lie from a place boundary and still take
// that place: half the sixth decimal, plus the float's own rounding.
constexpr double kRouteTolerance = 6e-7;

} // namespace

// Only the silence starts zeroed: every other buffer is written in a piece before it is read.
DelayNetwork::DelayNetwork() : places_(new (std::nothrow) float[(size_t)kBuffers * kPieceFrames])
{
    if (places_)
        std::memset(silence(), 0, (size_t)kPieceFrames * sizeof(float));
}

void DelayNetwork::setChannelCounts(int inputs, int outputs)
{
    inputs = inputs < 0 ? 0 : (inputs > kMaxChannels ? kMaxChannels : inputs);
    outputs = outputs < 0 ? 0 : (outputs > kMaxChannels ? kMaxChannels : outputs);
    counts_.store(inputs | outputs << 8, std::memory_order_relaxed);
    for (int v = 0; v < kNumVoices; ++v) {
        setInputChoice(v, inputChoice(v));
        setOutputChoice(v, outputChoice(v));
    }
}

int32_t DelayNetwork::route(float value, int places)
{
    double scaled = (double)value * places;
    const double nearest = std::floor(scaled + 0.5);
    if (std::fabs(scaled - nearest) <= kRouteTolerance * places)
        scaled = nearest;
    const int32_t place = truncateToInt32(scaled);
    return place >= 0 && place <= places ? place : 0;
}

void DelayNetwork::setInputChoice(int voice, float value)
{
    inputChoice_[voice].store(value, std::memory_order_relaxed);
    inputRoute_[voice].store(route(value, inputPlaces()), std::memory_order_relaxed);
}

void DelayNetwork::setOutputChoice(int voice, float value)
{
    outputChoice_[voice].store(value, std::memory_order_relaxed);
    outputRoute_[voice].store(route(value, outputPlaces()), std::memory_order_relaxed);
}

struct DelayNetwork::BlockPlaces {
    const DelayNetwork& network;
    const Counts counts;
    // The host inputs the voices and the dry signal read: the offset copies of the
    // connected ones, the silence for the others.
    const float* inputs[kMaxChannels];

    const float* source(int32_t route) const
    {
        if (route <= 0 || route > counts.inputPlaces())
            return network.silence();
        if (route <= counts.inputs)
            return inputs[route - 1];
        if (route <= counts.inputs + counts.outputs)
            return network.sum(route - counts.inputs - 1);
        return network.bus(route - counts.inputs - counts.outputs - 1);
    }

    float* destination(int32_t route) const
    {
        if (route <= 0 || route > counts.outputPlaces())
            return network.silence();
        if (route <= counts.outputs)
            return network.sum(route - 1);
        return network.bus(route - counts.outputs - 1);
    }
};

void DelayNetwork::process(const HostBlock& host, VstInt32 frames, float samplesPerBeat)
{
    BlockPlaces places{*this, counts(), {}};
    const float dry = mix(); // read once: wet and dry always come from one setting
    for (VstInt32 done = 0; done < frames; done += kPieceFrames)
        processPiece(places, host, done, frames - done < kPieceFrames ? frames - done : kPieceFrames,
                     samplesPerBeat, dry);
}

void DelayNetwork::processPiece(BlockPlaces& places, const HostBlock& host, VstInt32 offset, VstInt32 frames,
                                float samplesPerBeat, float dry)
{
    const size_t bytes = (size_t)frames * sizeof(float);
    for (int o = 0; o < places.counts.outputs; ++o)
        std::memset(sum(o), 0, bytes);
    for (int b = 0; b < kNumBuses; ++b)
        std::memset(bus(b), 0, bytes);
    for (int i = 0; i < places.counts.inputs; ++i) {
        const float* in = i < host.inputChannels && host.inputConnected[i] && host.inputs[i]
                              ? host.inputs[i] + offset
                              : nullptr;
        places.inputs[i] = silence();
        if (!in)
            continue;
        float* copy = inputCopy(i);
        for (VstInt32 j = 0; j < frames; ++j)
            copy[j] = in[j] + kDenormalOffset;
        places.inputs[i] = copy;
    }

    // A filter is one serial chain of 64-bit operations. The voices whose
    // piece cannot hear its own input have their delayed signal read ahead and
    // filtered side by side; routing order matters only for what they add and
    // what the others read.
    FilteredDelayVoice* prepared[kNumVoices];
    bool isPrepared[kNumVoices];
    int preparedCount = 0;
    for (int v = 0; v < kNumVoices; ++v) {
        isPrepared[v] = voices_[v].prepareBlock(frames, samplesPerBeat);
        if (isPrepared[v])
            prepared[preparedCount++] = &voices_[v];
    }
    FilteredDelayVoice::filterPrepared(prepared, preparedCount, frames);

    for (int v = 0; v < kNumVoices; ++v) {
        float* to = places.destination(outputRoute(v));
        const float* from = places.source(inputRoute(v));
        if (isPrepared[v])
            voices_[v].finishBlock(from, to, frames);
        else
            voices_[v].process(from, to, frames, samplesPerBeat);
        // Only a destination is written to: the silence stays silent for the next voice.
        if (to == silence())
            std::memset(to, 0, bytes);
    }

    const float wet = 1.0f - dry;
    const int blended = places.counts.outputs < host.outputChannels ? places.counts.outputs : host.outputChannels;
    for (int o = 0; o < blended; ++o) {
        float* out = host.outputs[o];
        if (!host.outputConnected[o] || !out)
            continue;
        out += offset;
        const float* in = o < places.counts.inputs ? places.inputs[o] : silence();
        const float* voices = sum(o);
        for (VstInt32 j = 0; j < frames; ++j)
            out[j] = wet * voices[j] + dry * in[j];
    }
}

} // namespace polytap
