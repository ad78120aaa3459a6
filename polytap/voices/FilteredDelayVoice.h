// The voice the plug-in holds: a DelayVoice whose wet output passes through
// its own filter, after the output gain and outside the feedback loop.
#pragma once

#include "polytap/voices/DelayVoice.h"
#include "polytap/voices/StateVariableFilter.h"

class FilteredDelayVoice : public DelayVoice {
public:
    // Voice parameters 4 ... 6, forwarded to the filter's 3, 0 and 1.
    enum FilterParameter { kFilterType = 4, kCutoff, kResonance };
    static constexpr VstInt32 kParameterCount = 7;
    // Longest stretch processed in one piece: longer blocks go in pieces, so the
    // wet buffer and what a piece touches stay in the first-level cache.
    static constexpr VstInt32 kPieceFrames = 256;

    // baseSize 44100, filter at 44100 Hz.
    FilteredDelayVoice();

    void resume() override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    // The delay, then the filter on the wet signal, added into output.
    void process(const float* input, float* output, VstInt32 frames, float samplesPerBeat) override;
    // The filter's type (StateVariableFilter's numbering).
    VstInt32 filterType() const { return filter.getType(); }
    virtual void setSampleRate(float rate);

    // Several voices in one block with their filters run side by side, for
    // each voice exactly what process() gives. A filter alone is bound by the
    // latency of its chain; the filters of different voices are independent.
    // Once the block's parameters are settled (after the modulators):
    //   prepared[v] = voice[v].prepareBlock(frames, samplesPerBeat);
    //   FilteredDelayVoice::filterPrepared(the prepared voices, their count, frames);
    //   then in routing order, prepared[v] ? voice[v].finishBlock(input, output, frames)
    //                                      : voice[v].process(input, output, frames, samplesPerBeat);
    // prepareBlock takes only a block that cannot hear its own input (delay at
    // least frames, at most kPieceFrames frames) through a filter that is on; it
    // reads the delayed signal and returns true, else it does nothing.
    bool prepareBlock(VstInt32 frames, float samplesPerBeat);
    static void filterPrepared(FilteredDelayVoice* const* voices, int count, VstInt32 frames);
    // Writes the input into the line and adds the filtered block into output
    // (which may be the input buffer).
    void finishBlock(const float* input, float* output, VstInt32 frames);

private:
    void processPiece(const float* input, float* output, VstInt32 frames, float samplesPerBeat);

    StateVariableFilter filter;
    alignas(64) float wetBuffer[kPieceFrames];
};
