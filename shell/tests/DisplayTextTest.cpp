/*
 * Checks how numbers become short display texts and how text is copied within a limit. Small
 * helpers run each conversion on a zeroed 64-byte buffer and return a std::string, so the
 * comparisons look at contents and not at pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "shell/DisplayText.h"

namespace {
std::string floatText(float v)
{
    char text[64] = {};
    shell::float2string(v, text);
    return text;
}
std::string longText(VstInt32 v)
{
    char text[64] = {};
    shell::long2string(v, text);
    return text;
}
std::string dBText(float v)
{
    char text[64] = {};
    shell::dB2string(v, text);
    return text;
}
} // namespace

TEST(DisplayText, FloatUsesEightCharacters)
{
    // A minus sign uses one of the eight places, so -0.5 loses a decimal. 9.9999999f is already 10
    // as a float.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.500000"},   {15.0f, "15.00000"},  {0.0f, "0.000000"},  {-0.5f, "-0.50000"},
        {107.25f, "107.2500"}, {0.65f, "0.650000"}, {9.9999999f, "10.00000"}, {12345678.0f, "12345678"},
        {1e9f, "Huge!"},      {-1e8f, "Huge!"},     {NAN, "Huge!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatText(c.value), c.text) << c.value;
}

TEST(DisplayText, LongIsRightAlignedInSevenPlaces)
{
    EXPECT_EQ(longText(56000), "  56000");
    EXPECT_EQ(longText(0), "      0");
    // Seven is a minimum width: eight digits still print whole, and nine give Huge!.
    EXPECT_EQ(longText(99999999), "99999999");
    EXPECT_EQ(longText(100000000), "Huge!");
}

TEST(DisplayText, DecibelsOfFactor)
{
    EXPECT_EQ(dBText(0.0f), "-oo");
    EXPECT_EQ(dBText(-1.0f), "-oo");
    EXPECT_EQ(dBText(1.0f), "0.000000");
    EXPECT_EQ(dBText(2.0f), "6.020600");
    EXPECT_EQ(dBText(0.5f), "-6.02060");
}

TEST(DisplayText, CopyTextIsBounded)
{
    char text[8];
    std::memset(text, 'x', sizeof text);
    // The limit of 5 leaves out the terminator, which lands at index 5.
    shell::copyText(text, "a very long name", 5);
    EXPECT_STREQ(text, "a ver");
    shell::copyText(text, nullptr, 5);
    EXPECT_STREQ(text, "");
}
