// Texts written into host buffers: the interface's number formats, a bounded
// copy and a program's name. Free functions so that classes without an effect
// can use them too.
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

// The name of programs[index] (a record with a `name` text), at most maxChars
// characters: getProgramNameIndexed's answer. False, and the text untouched,
// for an index outside the table.
template <class Program, size_t count>
bool programName(const Program (&programs)[count], VstInt32 index, char* text, size_t maxChars = kVstMaxProgNameLen)
{
    if (index < 0 || index >= (VstInt32)count)
        return false;
    copyText(text, programs[index].name, maxChars);
    return true;
}

} // namespace shell
