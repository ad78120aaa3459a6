// Texts the voices and modulators write for the host: names, labels and displays.
#pragma once

#include "shell/AEffect.h"
#include "shell/DisplayText.h"

// Longest text any of them writes, terminator not counted.
constexpr VstInt32 kMaxVoiceTextLength = 11;

inline void putVoiceText(char* text, const char* value)
{
    shell::copyText(text, value, kMaxVoiceTextLength);
}
