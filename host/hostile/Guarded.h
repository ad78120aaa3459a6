// What a careful host hands a plug-in, made so that a plug-in overstepping it
// shows: text rooms with canary bytes after them, audio channels with guard
// samples after their frames, speaker arrangements laid out as hosts allocate
// them, and a reproducible random source. Shared by the stress tests and
// fxhost check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "shell/AEffect.h"

namespace hostile {

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(HOSTILE_ADDRESS_SANITIZER)
// Audio buffers end exactly after their frames, so the sanitizer sees any access beyond.
constexpr size_t kGuardSamples = 0;
#else
constexpr size_t kGuardSamples = 16;
#endif
// Bytes after each text room that must stay as they are.
constexpr size_t kTextCanary = 16;

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    uint32_t next() { return engine_(); }
    int below(int n) { return n > 0 ? (int)(engine_() % (uint32_t)n) : 0; }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool percent(int p) { return below(100) < p; }
    float unit() { return (float)(engine_() >> 8) * (1.0f / 16777216.0f); }
    float signedUnit() { return 2.0f * unit() - 1.0f; }
    template <class T, size_t N>
    const T& pick(const T (&table)[N])
    {
        return table[below((int)N)];
    }

private:
    std::mt19937 engine_;
};

// A text buffer of `room` bytes as a host hands it over, followed by canaries.
class HostText {
public:
    explicit HostText(size_t room);
    char* data() { return bytes_.data(); }
    size_t room() const { return room_; }
    // Terminated inside the room, nothing written after it.
    bool intact() const;
    // Nothing written at all (the plug-in did not answer).
    bool untouched() const;
    // The text's length when intact.
    size_t length() const;

private:
    size_t room_;
    std::vector<char> bytes_;
};

// What the interface guarantees for each text a host asks for (parameter
// texts: the room hosts pass, larger than the nominal 8 + 1).
size_t textRoom(VstInt32 opcode);
// The length hosts assume for it; longer texts are cut by many hosts.
size_t nominalTextLength(VstInt32 opcode);

// One channel of a block: `frames` samples (at least a few, for calls that must not touch any), then guards.
class Channel {
public:
    Channel(VstInt32 frames, float fill);
    float* data() { return samples_.get(); }
    size_t frames() const { return frames_; }
    bool guardsIntact() const;
    bool allEqual(float value) const;

private:
    size_t frames_;
    std::unique_ptr<float[]> samples_;
};

enum class Layout { kSeparate, kInPlace, kSharedChannel };

// The channel arrays of one processing call, as the host hands them over.
class Block {
public:
    Block(const AEffect& effect, VstInt32 frames, Layout layout, float outputFill);

    float** inputs() { return inputs_.data(); }
    float** outputs() { return outputs_.data(); }
    std::vector<Channel>& channels() { return channels_; }
    const std::vector<float*>& outputList() const { return outputs_; }
    // Every channel's guard samples as they were.
    bool guardsIntact() const;

private:
    float* add(VstInt32 frames, float fill, float* same);

    std::vector<Channel> channels_;
    std::vector<float*> inputs_;
    std::vector<float*> outputs_;
};

// A speaker arrangement laid out as a host allocates one: room for max(8, count) speakers.
class Arrangement {
public:
    Arrangement(VstInt32 type, VstInt32 count);
    VstSpeakerArrangement* get() { return reinterpret_cast<VstSpeakerArrangement*>(bytes_.data()); }

private:
    std::vector<unsigned char> bytes_;
};

} // namespace hostile
