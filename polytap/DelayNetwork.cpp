#include "DelayNetwork.h"

#include <cstring>
#include <new>

#include "polytap/voices/Truncate.h"

namespace polytap {

namespace {

float* zeroedSamples(size_t count)
{
    return new (std::nothrow) float[count]();
}

} // namespace

DelayNetwork::DelayNetwork() : places_(zeroedSamples((size_t)(kNumBuses + 1) * kMaxFrames)) {}

bool DelayNetwork::setChannelCounts(int inputs, int outputs)
{
    inputs_ = inputs < 0 ? 0 : (inputs > kMaxChannels ? kMaxChannels : inputs);
    outputs_ = outputs < 0 ? 0 : (outputs > kMaxChannels ? kMaxChannels : outputs);
    sums_.reset();
    if (outputs_ > 0)
        sums_.reset(zeroedSamples((size_t)outputs_ * kMaxFrames));
    for (int v = 0; v < kNumVoices; ++v) {
        setInputChoice(v, inputChoice(v));
        setOutputChoice(v, outputChoice(v));
    }
    return ready();
}

int32_t DelayNetwork::route(float value, int places)
{
    const int32_t place = truncateToInt32(value * (float)places);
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

float* DelayNetwork::source(int32_t route, const HostBlock& host) const
{
    if (route <= 0 || route > inputPlaces())
        return silence();
    if (route <= inputs_) {
        const int channel = route - 1;
        const bool usable = channel < host.inputChannels && host.inputConnected[channel] && host.inputs[channel];
        return usable ? host.inputs[channel] : silence();
    }
    if (route <= inputs_ + outputs_)
        return sum(route - inputs_ - 1);
    return bus(route - inputs_ - outputs_ - 1);
}

float* DelayNetwork::destination(int32_t route) const
{
    if (route <= 0 || route > outputPlaces())
        return silence();
    if (route <= outputs_)
        return sum(route - 1);
    return bus(route - outputs_ - 1);
}

void DelayNetwork::process(const HostBlock& host, VstInt32 frames, float samplesPerBeat)
{
    const size_t bytes = (size_t)frames * sizeof(float);
    for (int o = 0; o < outputs_; ++o)
        std::memset(sum(o), 0, bytes);
    for (int b = 0; b < kNumBuses; ++b)
        std::memset(bus(b), 0, bytes);

    // A filter is one serial chain of 64-bit operations. The voices whose
    // block cannot hear its own input have their delayed signal read ahead and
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
        float* to = destination(outputRoute(v));
        const float* from = source(inputRoute(v), host);
        if (isPrepared[v])
            voices_[v].finishBlock(from, to, frames);
        else
            voices_[v].process(from, to, frames, samplesPerBeat);
        // Only a destination is written to: the silence stays silent for the next voice.
        if (to == silence())
            std::memset(to, 0, bytes);
    }

    const float dry = mix(); // read once: wet and dry always come from one setting
    const float wet = 1.0f - dry;
    const int blended = outputs_ < host.outputChannels ? outputs_ : host.outputChannels;
    for (int o = 0; o < blended; ++o) {
        float* out = host.outputs[o];
        if (!host.outputConnected[o] || !out)
            continue;
        const bool hasDry = o < inputs_ && o < host.inputChannels && host.inputConnected[o] && host.inputs[o];
        const float* in = hasDry ? host.inputs[o] : silence();
        const float* voices = sum(o);
        for (VstInt32 j = 0; j < frames; ++j)
            out[j] = wet * voices[j] + dry * in[j];
    }
}

} // namespace polytap
