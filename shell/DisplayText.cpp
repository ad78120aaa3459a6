/*
 * Formats numbers as short display texts and copies strings with a bound; dB2string converts its
 * level to decibels and leaves the digits to float2string.
 */
#include "DisplayText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace shell {

namespace {
constexpr int kDisplayWidth = 8;

void writeHuge(char* text)
{
    std::strcpy(text, "Huge!");
}
} // namespace

void float2string(float value, char* text)
{
    double v = value;
    bool negative = v < 0.0;
    double magnitude = negative ? -v : v;
    // One digit less is allowed below zero, because the minus sign takes one of the eight
    // characters.
    if (!(magnitude <= (negative ? 9999999.0 : 99999999.0))) { // also catches NaN
        writeHuge(text);
        return;
    }
    int integerDigits = 1;
    for (double limit = 10.0; magnitude >= limit && integerDigits < 8; limit *= 10.0)
        ++integerDigits;
    // The sign, the integer digits and the point come off the width: 15 leaves 8 - 0 - 2 - 1 = 5
    // decimals, -0.5 also leaves 5.
    int decimals = kDisplayWidth - (negative ? 1 : 0) - integerDigits - 1;
    if (decimals < 0)
        decimals = 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    // Rounding may add an integer digit (9.9999999 -> 10.000000): give up one decimal.
    if ((int)std::strlen(buffer) > kDisplayWidth && decimals > 0)
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals - 1, v);
    std::strcpy(text, buffer);
}

void long2string(VstInt32 value, char* text)
{
    if (value >= 100000000) {
        writeHuge(text);
        return;
    }
    // Twelve characters hold the longest result, -2147483648 with its terminator.
    std::snprintf(text, 12, "%7d", (int)value);
}

void dB2string(float value, char* text)
{
    if (value <= 0.0f)
        std::strcpy(text, "-oo");
    else
        float2string((float)(20.0 * std::log10((double)value)), text);
}

void copyText(char* destination, const char* source, size_t maxChars)
{
    if (!destination)
        return;
    size_t length = 0;
    if (source)
        while (length < maxChars && source[length])
            ++length;
    if (length)
        std::memcpy(destination, source, length);
    destination[length] = 0;
}

} // namespace shell
