// What Polytap's tests share: parameter numbers as a host sees them, and a
// host-owned speaker arrangement.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "shell/AEffect.h"

namespace polytap_test {

enum VoiceParameter { kDelay, kVolume, kFeedback, kSync, kFilterType, kCutoff, kResonance };
constexpr VstInt32 kMix = 20;

constexpr VstInt32 voiceParameter(int voice, int k) { return 21 + 7 * voice + k; }
constexpr VstInt32 modulatorParameter(int modulator, int k) { return 91 + 15 * modulator + k; }

// A host-owned speaker arrangement with room for any channel count.
struct Arrangement {
    explicit Arrangement(int channels, VstInt32 type = kSpeakerArrStereo)
        : bytes(offsetof(VstSpeakerArrangement, speakers) +
                    sizeof(VstSpeakerProperties) * (size_t)std::max(channels, 8),
                0)
    {
        get()->type = type;
        get()->numChannels = channels;
    }
    VstSpeakerArrangement* get() { return reinterpret_cast<VstSpeakerArrangement*>(bytes.data()); }
    std::vector<unsigned char> bytes;
};

} // namespace polytap_test
