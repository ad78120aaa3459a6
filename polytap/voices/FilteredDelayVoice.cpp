/*
 * Adds a delayed and then filtered copy of the input into the output, by one of two routes.
 * process() cuts a block into pieces, renders each into wetBuffer, filters it there and adds it
 * on. prepareBlock, filterPrepared and finishBlock split the same work in three, so that the
 * filters of several voices can run together. wetBuffer carries the signal between those calls, so
 * a process() on the same voice in between could overwrite it.
 */
#include "polytap/voices/FilteredDelayVoice.h"

#include <algorithm>


namespace {

constexpr VstInt32 kVoiceBaseSize = 44100;
constexpr float kFilterRate = 44100.0f;

// Voice parameter 4 ... 6 to filter parameter.
VstInt32 filterParameter(VstInt32 index)
{
    switch (index) {
    case FilteredDelayVoice::kFilterType:
        return StateVariableFilter::kType;
    case FilteredDelayVoice::kCutoff:
        return StateVariableFilter::kCutoff;
    case FilteredDelayVoice::kResonance:
        return StateVariableFilter::kResonance;
    default:
        return -1;
    }
}

} // namespace

FilteredDelayVoice::FilteredDelayVoice() : DelayVoice(kVoiceBaseSize), filter(kFilterRate) {}

void FilteredDelayVoice::resume()
{
    filter.resume();
}

void FilteredDelayVoice::setParameter(VstInt32 index, float value)
{
    // The base class's count is named because this class's own is 7 and would send 4 to 6 to the
    // delay, which ignores them.
    if (index >= 0 && index < DelayVoice::kParameterCount)
        DelayVoice::setParameter(index, value);
    else if (filterParameter(index) >= 0)
        filter.setParameter(filterParameter(index), value);
}

float FilteredDelayVoice::getParameter(VstInt32 index)
{
    if (index >= 0 && index < DelayVoice::kParameterCount)
        return DelayVoice::getParameter(index);
    if (filterParameter(index) >= 0)
        return filter.getParameter(filterParameter(index));
    return 0.0f;
}

void FilteredDelayVoice::process(const float* input, float* output, VstInt32 frames, float samplesPerBeat)
{
    for (VstInt32 done = 0; done < frames;) {
        // 600 frames go as 256, 256 and 88; zero or fewer frames do nothing.
        const VstInt32 piece = std::min(frames - done, kPieceFrames);
        processPiece(input + done, output + done, piece, samplesPerBeat);
        done += piece;
    }
}

void FilteredDelayVoice::processPiece(const float* input, float* output, VstInt32 frames, float samplesPerBeat)
{
    const VstInt32 type = filter.getType();
    if (type < StateVariableFilter::kNotch || type > StateVariableFilter::kBandPass) {
        // Nothing filters the wet signal: add it on the way out, sample for
        // sample what going through the zeroed buffer would give.
        render<Mix::kAddStored>(input, output, frames, samplesPerBeat);
        return;
    }
    render<Mix::kStore>(input, wetBuffer, frames, samplesPerBeat);
    filter.processInPlace(wetBuffer, frames);
    for (VstInt32 j = 0; j < frames; ++j)
        output[j] += wetBuffer[j];
}

bool FilteredDelayVoice::prepareBlock(VstInt32 frames, float samplesPerBeat)
{
    const VstInt32 type = filter.getType();
    // A longer block would overrun wetBuffer, and with the filter off process() adds to the output
    // without that buffer.
    if (frames <= 0 || frames > kPieceFrames || type < StateVariableFilter::kNotch ||
        type > StateVariableFilter::kBandPass)
        return false;
    return readAhead(wetBuffer, frames, samplesPerBeat);
}

void FilteredDelayVoice::filterPrepared(FilteredDelayVoice* const* voices, int count, VstInt32 frames)
{
    constexpr int kGroup = 16;
    StateVariableFilter* filters[kGroup];
    float* buffers[kGroup];
    for (int first = 0; first < count; first += kGroup) {
        // 40 voices go as 16, 16 and 8, so arrays of fixed size on the stack are enough.
        const int n = std::min(count - first, kGroup);
        for (int i = 0; i < n; ++i) {
            filters[i] = &voices[first + i]->filter;
            buffers[i] = voices[first + i]->wetBuffer;
        }
        StateVariableFilter::processInPlace(filters, buffers, n, frames);
    }
}

void FilteredDelayVoice::finishBlock(const float* input, float* output, VstInt32 frames)
{
    // The line must take the input before the add below: output may be the same buffer, and the
    // wet signal would otherwise be fed back into the line.
    writeBehind(input, frames);
    for (VstInt32 j = 0; j < frames; ++j)
        output[j] += wetBuffer[j];
}

void FilteredDelayVoice::setSampleRate(float rate)
{
    filter.setSampleRate(rate);
}
