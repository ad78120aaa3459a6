// Texts written into host buffers: the interface's number formats and a
// bounded copy. Free functions so that classes without an effect (voices,
// modulators) can use them too.
#pragma once

#include <cstddef>
#include "AEffect.h"

namespace shell {

// Eight characters around the decimal point: 0.5 -> "0.500000", 15 -> "15.00000"; "Huge!" when too large.
void float2string(float value, char* text);
// "%7d"; "Huge!" from 100000000 up.
void long2string(VstInt32 value, char* text);
// float2string of 20 * log10(value); "-oo" for 0 or less.
void dB2string(float value, char* text);
// Copies at most maxChars characters of source and always terminates (destination holds maxChars + 1).
// A null source copies as the empty text.
void copyText(char* destination, const char* source, size_t maxChars);

} // namespace shell
