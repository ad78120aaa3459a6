/*
 * Turns one voice field into display text: the switch either writes a number straight into the
 * caller's buffer or picks a fixed name, which is copied once at the end.
 */
#include "polytap/ParameterMap.h"

#include "polytap/voices/SyncNoteTable.h"
#include "shell/AudioEffect.h"
#include "shell/DisplayText.h"

namespace polytap {

void voiceDisplay(FilteredDelayVoice& voice, VstInt32 field, char* text)
{
    const char* shown = nullptr;
    switch (field) {
    case DelayVoice::kDelay:
        if (voice.getSync())
            shown = SyncNoteTable::noteName(voice.syncedNote());
        else
            shell::long2string(voice.getDelay(), text);
        break;
    case DelayVoice::kVolume:
    case DelayVoice::kFeedback:
        shell::float2string(voice.getParameter(field), text);
        break;
    case DelayVoice::kSync:
        shown = voice.getSync() ? "On" : "Off";
        break;
    case FilteredDelayVoice::kFilterType:
        shown = StateVariableFilter::typeName(voice.filterType());
        break;
    default: // cutoff and resonance show nothing
        break;
    }
    // Still null for numbers, already written above, and for cutoff and resonance, whose text must
    // stay untouched.
    if (shown)
        shell::copyText(text, shown, shell::kTextRoom - 1);
}

} // namespace polytap
