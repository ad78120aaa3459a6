// One Polytap delay voice: a circular line with feedback and an output gain,
// its length a number of samples or, synced, a note value of the host tempo.
#pragma once

#include <atomic>
#include <memory>

#include "polytap/voices/CountedObject.h"
#include "shell/AEffect.h"

class DelayVoice : public CountedObject {
public:
    enum Parameter { kDelay, kVolume, kFeedback, kSync };
    static constexpr VstInt32 kParameterCount = 4;
    // How the block processing writes delayed x volume (w) into output: kAdd
    // output += w; kStore output = 0 + w, what adding into a zeroed buffer
    // leaves; kAddStored output += 0 + w, what adding that buffer on gives.
    // The zero is kept so that every sample, signed zeros included, is the same.
    enum class Mix { kAdd, kStore, kAddStored };

    // Allocates a zeroed line of 10 x baseSize samples. When that fails the
    // voice has no line and bypasses every block (input x volume).
    explicit DelayVoice(VstInt32 baseSize);
    ~DelayVoice() override;

    // Zeroes the whole line; position and settings stay.
    virtual void clear();
    virtual void resume() {}
    // k 0 "Delay": setDelay(integer part of v x baseSize), 1 "Volume", 2 "Feedback",
    // 3 "Sync" (v > 0.5). Not clamped; other k are ignored (get reads 0.0).
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    virtual void setWritePosition(VstInt32 position);
    // Stores the delay; a delay above baseSize grows the line (resize) while the
    // size is not frozen. Once frozen the line stays as it is and a length
    // beyond it bypasses the voice.
    virtual void setDelay(VstInt32 samples);
    // Reallocates the line as 10 x samples zeroed samples and makes samples the
    // new baseSize. Does nothing once the size is frozen, when the delay exceeds
    // samples, when samples equals baseSize or is not positive, or when the new
    // line cannot be allocated (the old one is kept).
    virtual void resize(VstInt32 samples);
    virtual void setVolume(float value);
    virtual void setFeedback(float value);
    virtual void setSync(bool on);
    virtual VstInt32 getDelay() const;
    virtual VstInt32 getBaseSize() const;
    virtual bool getSync() const;
    // Adds frames samples of delayed signal into output (never overwrites);
    // input and output may be the same buffer. samplesPerBeat (one quarter note
    // in samples) matters only when synced. Runs on the audio thread: no
    // allocation, no lock, no system call.
    virtual void process(const float* input, float* output, VstInt32 frames, float samplesPerBeat);
    // The SyncNoteTable entry the delay selects when synced.
    VstInt32 syncedNote() const;

    // Ends the construction phase: from now on nothing reallocates the line, so
    // setDelay is safe on any thread (modulators set it on the audio thread).
    // The plug-in calls it after its one setDelay(56000).
    void freezeSize() { sizeFrozen = true; }
    // Samples the line holds (10 x baseSize), 0 when it could not be allocated.
    VstInt32 lineLength() const { return length; }

    // Asks for the cells the next `frames` frames read and write, so that the
    // voices' loads from memory overlap instead of waiting one voice after another.
    void prefetch(VstInt32 frames) const;

protected:
    template <Mix mix>
    void render(const float* input, float* output, VstInt32 frames, float samplesPerBeat);
    // render<Mix::kStore> in two halves, for a block that cannot hear its own
    // input (the delay is at least the block): readAhead writes 0 + delayed x
    // volume into wet and leaves the line alone; writeBehind then writes
    // input + delayed x feedback into it, with the settings readAhead read.
    // readAhead does nothing and returns false for any other block.
    bool readAhead(float* wet, VstInt32 frames, float samplesPerBeat);
    void writeBehind(const float* input, VstInt32 frames);

private:
    // Calls stretch(offset in the block, line at the position, samples) for
    // the runs between wraps of a delay > 0; returns the position after the block.
    template <class Stretch>
    VstInt32 walkLine(VstInt32 frames, VstInt32 delay, Stretch stretch);
    // The length used for one block; 0 bypasses.
    VstInt32 effectiveLength(float samplesPerBeat) const;
    // Delay as a fraction of baseSize, the position that also selects the note.
    float delayFraction() const;
    // What the Delay parameter reads: the fraction, nudged up so that setting it sets the same delay.
    float delayParameterValue() const;

    std::unique_ptr<float[]> line;
    VstInt32 length = 0;
    VstInt32 writePos = 0;
    std::atomic<VstInt32> delaySamples{0};
    VstInt32 baseSize;
    std::atomic<float> feedback{0.2f};
    std::atomic<float> volume{0.5f};
    std::atomic<bool> sync{false};
    bool sizeFrozen = false;
    // Between readAhead and writeBehind.
    VstInt32 aheadLength = 0;
    float aheadFeedback = 0.0f;
};
