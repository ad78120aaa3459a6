// Polytap's parameter numbers: 0 ... 9 the voices' input routes, 10 ... 19
// their output routes, 20 the wet/dry mix, then 7 per voice and 15 per
// modulator. The plug-in and the editor both read a number through decode.
#pragma once

#include "polytap/DelayNetwork.h"
#include "polytap/voices/FilteredDelayVoice.h"
#include "polytap/voices/Modulator.h"
#include "shell/AEffect.h"

namespace polytap {

constexpr int kNumModulators = 10;
constexpr VstInt32 kFirstOutputParameter = kNumVoices;
constexpr VstInt32 kMixParameter = kFirstOutputParameter + kNumVoices;
constexpr VstInt32 kFirstVoiceParameter = kMixParameter + 1;
constexpr VstInt32 kFirstModulatorParameter = kFirstVoiceParameter + kNumVoices * FilteredDelayVoice::kParameterCount;
constexpr int kNumParams = kFirstModulatorParameter + kNumModulators * Modulator::kParameterCount;
static_assert(kNumParams == 241, "the parameter count hosts and saved sessions know");
// Not a parameter: what the editor is told when the routing places changed
// (new channel counts), so that its menus list the new ones.
constexpr VstInt32 kRoutingPlacesChanged = kNumParams;

struct Parameter {
    enum Kind { kNone, kInputRoute, kOutputRoute, kMix, kVoice, kModulator };
    Kind kind;
    int unit;       // the voice of a route or voice field, the modulator of a modulator field
    VstInt32 field; // DelayVoice / FilteredDelayVoice / Modulator parameter
};

constexpr Parameter decode(VstInt32 number)
{
    if (number < 0 || number >= kNumParams)
        return {Parameter::kNone, 0, 0};
    if (number < kFirstOutputParameter)
        return {Parameter::kInputRoute, (int)number, 0};
    if (number < kMixParameter)
        return {Parameter::kOutputRoute, (int)(number - kFirstOutputParameter), 0};
    if (number == kMixParameter)
        return {Parameter::kMix, 0, 0};
    if (number < kFirstModulatorParameter) {
        const VstInt32 offset = number - kFirstVoiceParameter;
        return {Parameter::kVoice, (int)(offset / FilteredDelayVoice::kParameterCount),
                offset % FilteredDelayVoice::kParameterCount};
    }
    const VstInt32 offset = number - kFirstModulatorParameter;
    return {Parameter::kModulator, (int)(offset / Modulator::kParameterCount), offset % Modulator::kParameterCount};
}

constexpr VstInt32 voiceParameter(int voice, VstInt32 field)
{
    return kFirstVoiceParameter + FilteredDelayVoice::kParameterCount * voice + field;
}

// What a voice field shows a host (the editor's delay text too): the delay as
// the note name when synced, else in samples; volume and feedback as
// float2string; "On" / "Off"; the filter type's name. Cutoff and resonance
// show nothing: the text is left as it is.
void voiceDisplay(FilteredDelayVoice& voice, VstInt32 field, char* text);

} // namespace polytap
