// Vandrelizer as a host sees it: loaded through its entry function.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/loader/PluginHost.h"
#include "shell/DisplayText.h"

namespace {

class ClipperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes Google Test skip the test body, so the tests can use the
        // plug-in without checking it.
        ASSERT_TRUE(library.load(VANDRELIZER_PATH)) << library.error();
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
    }

    // Runs one stereo block; returns left then right output.
    std::vector<float> run(const std::vector<float>& left, const std::vector<float>& right, bool replacing,
                           float fill = 0.0f)
    {
        const VstInt32 n = (VstInt32)left.size();
        // The inputs are copied because the calls take mutable pointers; fill is what the outputs
        // hold beforehand, which shows whether a call adds or overwrites.
        std::vector<float> inL = left, inR = right, outL(n, fill), outR(n, fill);
        float* in[] = {inL.data(), inR.data()};
        float* out[] = {outL.data(), outR.data()};
        if (replacing)
            plugin.processReplacing(in, out, n);
        else
            plugin.processAccumulating(in, out, n);
        // Right sample i ends up at index n + i: with two frames, out[2] is the first right
        // sample.
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    }

    // Declared before the plug-in so that it is destroyed after it: the plug-in's code lives in
    // the loaded library.
    host::PluginLibrary library;
    host::HostedPlugin plugin;
};

// A factor of 2 is about 6.02 dB and 3 about 9.54 dB; going through the shell's formatter keeps
// the number of digits out of the expected texts.
std::string dBText(double factor)
{
    char text[32];
    shell::float2string((float)(20.0 * std::log10(factor)), text);
    return text;
}

} // namespace

// Names, counts, flags and the first program's name: host/stress/FirstContactTest.cpp.
TEST_F(ClipperTest, FreshInstanceHoldsTheFirstProgramsValues)
{
    EXPECT_FLOAT_EQ(plugin.getParameter(1), 0.9383f);
}

TEST_F(ClipperTest, NamesLabelsAndDisplays)
{
    const char* names[] = {"Gain", "Threshold", "Drive"};
    const char* labels[] = {"   dB   ", "per cent", "   dB   "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin.parameterName(i), names[i]);
        EXPECT_EQ(plugin.parameterLabel(i), labels[i]);
    }
    // At full scale the gain's factor is 1 + 1 = 2 and the drive's 1 + 2 * 1 = 3.
    plugin.setParameter(0, 1.0f);
    plugin.setParameter(1, 0.3333f);
    plugin.setParameter(2, 1.0f);
    EXPECT_EQ(plugin.parameterDisplay(0), dBText(2.0));
    EXPECT_EQ(plugin.parameterDisplay(1), "33%");
    EXPECT_EQ(plugin.parameterDisplay(2), dBText(3.0));

    char untouched[16] = "keep";
    // Just below, just above and far beyond the valid indices 0 to 2: the text must stay unwritten
    // and the value read as 0.
    for (VstInt32 index : {-1, 3, 1000}) {
        plugin.dispatch(effGetParamName, index, 0, untouched);
        plugin.dispatch(effGetParamLabel, index, 0, untouched);
        plugin.dispatch(effGetParamDisplay, index, 0, untouched);
        EXPECT_STREQ(untouched, "keep");
        EXPECT_EQ(plugin.getParameter(index), 0.0f);
    }
}

TEST_F(ClipperTest, ProgramsKeepTheirOwnEdits)
{
    const char* names[] = {"Bass to the limits", "Bit grunchy", "Full compression", "Fuzzer",
                           "Heavy distortion",   "Punch me!",   "Master Limit",     "Vocal Compressor"};
    for (int p = 0; p < 8; ++p) {
        plugin.setProgram(p);
        EXPECT_EQ(plugin.programName(), names[p]);
    }
    // Program 5 must still show its preset gain after the edit to program 3, and the edit must
    // survive the round trip.
    plugin.setProgram(3);
    plugin.setParameter(0, 0.77f);
    plugin.setProgram(5);
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.235f);
    plugin.setProgram(3);
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 0.77f);
    plugin.setProgram(-1);
    plugin.setProgram(8);
    EXPECT_EQ(plugin.program(), 3);
}

TEST_F(ClipperTest, LongProgramNamesAreCutNotOverrun)
{
    std::string name(300, 'q');
    plugin.dispatch(effSetProgramName, 0, 0, name.data());
    char buffer[64];
    // Filling with 'x' makes a missing terminator visible: the string would then run on past the
    // 24 letters.
    std::memset(buffer, 'x', sizeof buffer);
    plugin.dispatch(effGetProgramName, 0, 0, buffer);
    EXPECT_EQ(std::string(buffer), std::string(24, 'q'));
}

TEST_F(ClipperTest, ClipsAndScales)
{
    // Unity gains: within +-1 passes unchanged, beyond is clipped.
    plugin.setParameter(0, 0.0f);
    plugin.setParameter(1, 1.0f);
    plugin.setParameter(2, 0.0f);
    auto out = run({0.5f, -1.0f, 1.5f, -3.0f}, {1.0f, 0.25f, 2.0f, -0.75f}, true);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -1.0f, 1.0f, -1.0f, 1.0f, 0.25f, 1.0f, -0.75f}));

    plugin.setParameter(1, 0.0f); // zero threshold: silence whatever the gains
    plugin.setParameter(0, 1.0f);
    plugin.setParameter(2, 1.0f);
    // A clipped negative sample may come out as -0.0, which compares equal to 0.0.
    for (float v : run({0.9f, -0.3f}, {0.1f, 1.0f}, true))
        EXPECT_EQ(v, 0.0f);

    // A preset: input gain, clip level and output gain as the mapping says.
    plugin.setProgram(3); // Fuzzer
    // 0.1 * 1.135 = 0.1135 stays below the level 0.3133 and is only scaled by 2.19; 0.5 * 1.135 =
    // 0.5675 exceeds it and gives 0.3133 * 2.19, about 0.686.
    const float g = 1.135f, t = 0.3133f, d = 1.0f + 2.0f * 0.595f;
    out = run({0.1f, 0.5f}, {-0.5f, 0.2f}, true);
    EXPECT_FLOAT_EQ(out[0], 0.1f * g * d);
    EXPECT_FLOAT_EQ(out[1], t * d);
    EXPECT_FLOAT_EQ(out[2], -t * d);
}

TEST_F(ClipperTest, AccumulatingAddsReplacingOverwrites)
{
    plugin.setProgram(6); // Master Limit: unity gains, 95 %
    // The outputs start at 1.0, so adding gives 1.5 and 0.5, while replacing must leave no trace
    // of it.
    auto added = run({0.5f}, {-0.5f}, false, 1.0f);
    EXPECT_FLOAT_EQ(added[0], 1.5f);
    EXPECT_FLOAT_EQ(added[1], 0.5f);
    auto replaced = run({0.5f}, {-0.5f}, true, 1.0f);
    EXPECT_FLOAT_EQ(replaced[0], 0.5f);
    EXPECT_FLOAT_EQ(replaced[1], -0.5f);
}

TEST_F(ClipperTest, InPlaceEqualsSeparateBuffers)
{
    plugin.setProgram(4);
    // 257 is one more than a multiple of 16, so steps of 4, 8 or 16 samples leave a tail.
    std::vector<float> left(257), right(257);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.05f * i);
        right[i] = 0.5f * std::cos(0.03f * i);
    }
    auto separate = run(left, right, true);
    std::vector<float> l = left, r = right;
    float* io[] = {l.data(), r.data()};
    plugin.processReplacing(io, io, (VstInt32)l.size());
    l.insert(l.end(), r.begin(), r.end());
    EXPECT_EQ(l, separate);
}

namespace {
int versionQueries = 0;
int otherCalls = 0;
VstIntPtr VST_CALL absentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    (opcode == audioMasterVersion ? versionQueries : otherCalls)++;
    return 0;
}
} // namespace

TEST_F(ClipperTest, NoPluginForAHostAnsweringZero)
{
    // The fixture's own plug-in was made with a different host callback, so it adds nothing to
    // these counts.
    EXPECT_EQ(library.entry()(&absentHost), nullptr);
    EXPECT_EQ(versionQueries, 1);
    EXPECT_EQ(otherCalls, 0);
}

TEST_F(ClipperTest, TheDescriptorIsInsideTheObject)
{
    AEffect* e = plugin.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_NE(e->object, nullptr);
}
