/*
 * Builds the memory a host passes to a plug-in, with known values in and behind it, so that a
 * later comparison shows what was written. The constructors lay down the pattern, the plug-in is
 * called with the raw pointers, and the const checks then look for changes. Block owns its
 * Channels and hands out arrays of pointers into them, in which several entries may name one
 * buffer.
 */
#include "Guarded.h"

#include <cstring>

namespace hostile {

namespace {

constexpr char kCanaryByte = '\x5a';
constexpr char kFillByte = 'u';
// Samples a channel gets when the frame count is zero or negative, so that a forbidden write has
// somewhere to show.
constexpr size_t kUntouchable = 16;
constexpr float kGuardValue = -12345.678f;

} // namespace

// A room of 64 gives 63 fill bytes, a terminator at index 63 and canaries at 64 to 79. The room
// must be at least 1 for the terminator.
HostText::HostText(size_t room) : room_(room), bytes_(room + kTextCanary, kCanaryByte)
{
    std::memset(bytes_.data(), kFillByte, room - 1);
    bytes_[room - 1] = 0;
}

bool HostText::intact() const
{
    // A buffer the plug-in left alone passes too, thanks to the terminator set by the constructor.
    if (!std::memchr(bytes_.data(), 0, room_))
        return false;
    for (size_t i = room_; i < bytes_.size(); ++i)
        if (bytes_[i] != kCanaryByte)
            return false;
    return true;
}

bool HostText::untouched() const
{
    for (size_t i = 0; i + 1 < room_; ++i)
        if (bytes_[i] != kFillByte)
            return false;
    return bytes_[room_ - 1] == 0;
}

size_t HostText::length() const
{
    const void* end = std::memchr(bytes_.data(), 0, room_);
    return end ? (size_t)(static_cast<const char*>(end) - bytes_.data()) : room_;
}

size_t textRoom(VstInt32 opcode)
{
    switch (opcode) {
    case effGetProgramName:
    case effGetProgramNameIndexed:
        return kVstMaxProgNameLen + 1;
    case effGetEffectName:
        return kVstMaxEffectNameLen + 1;
    case effGetVendorString:
    case effGetProductString:
        return kVstMaxVendorStrLen + 1;
    default:
        return 64; // parameter texts: hosts pass more than the 8 + 1 of old
    }
}

size_t nominalTextLength(VstInt32 opcode)
{
    switch (opcode) {
    case effGetParamName:
    case effGetParamLabel:
    case effGetParamDisplay:
        return kVstMaxParamStrLen;
    default:
        return textRoom(opcode) - 1;
    }
}

Channel::Channel(VstInt32 frames, float fill) : frames_(frames > 0 ? (size_t)frames : kUntouchable)
{
    const size_t n = frames_ + kGuardSamples;
    samples_.reset(new float[n]);
    for (size_t i = 0; i < n; ++i)
        samples_[i] = i < frames_ ? fill : kGuardValue;
}

bool Channel::guardsIntact() const
{
    // Compares bits rather than values, as allEqual does, so NaN equals itself and -0.0 differs
    // from 0.0.
    for (size_t i = frames_; i < frames_ + kGuardSamples; ++i)
        if (std::memcmp(&samples_[i], &kGuardValue, sizeof(float)) != 0)
            return false;
    return true;
}

bool Channel::allEqual(float value) const
{
    for (size_t i = 0; i < frames_; ++i)
        if (std::memcmp(&samples_[i], &value, sizeof(float)) != 0)
            return false;
    return true;
}

Block::Block(const AEffect& effect, VstInt32 frames, Layout layout, float outputFill)
{
    const int inputs = effect.numInputs > 0 ? effect.numInputs : 0;
    const int outputs = effect.numOutputs > 0 ? effect.numOutputs : 0;
    // One entry at least: a host passes an array even for no channels.
    inputs_.assign((size_t)(inputs > 0 ? inputs : 1), nullptr);
    outputs_.assign((size_t)(outputs > 0 ? outputs : 1), nullptr);
    for (int c = 0; c < inputs; ++c)
        inputs_[c] = add(frames, 0.0f, layout == Layout::kSharedChannel && c > 0 ? inputs_[0] : nullptr);
    for (int c = 0; c < outputs; ++c) {
        // In place with one input and two outputs, output 0 is input 0 and keeps its 0.0 fill,
        // while output 1 gets a buffer of its own.
        float* same = nullptr;
        if (layout == Layout::kInPlace && c < inputs)
            same = inputs_[c];
        else if (layout == Layout::kSharedChannel && c > 0)
            same = outputs_[0];
        outputs_[c] = add(frames, outputFill, same);
    }
}

bool Block::guardsIntact() const
{
    for (const Channel& channel : channels_)
        if (!channel.guardsIntact())
            return false;
    return true;
}

float* Block::add(VstInt32 frames, float fill, float* same)
{
    if (same)
        return same;
    // Growing the vector moves the Channels but not the samples they own on the heap, so pointers
    // returned earlier stay valid.
    channels_.emplace_back(frames, fill);
    return channels_.back().data();
}

Arrangement::Arrangement(VstInt32 type, VstInt32 count)
{
    // A count of -5 is stored as it is, with room for 8 speakers; a count of 20 gets room for 20.
    const size_t speakers = count > 8 ? (size_t)count : 8;
    bytes_.assign(offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties), 0);
    get()->type = type;
    get()->numChannels = count;
}

} // namespace hostile
