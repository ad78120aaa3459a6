// The chorus as a host sees it: loaded through its entry function.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/loader/PluginHost.h"

namespace {

class ChorusHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.load(CHORUS_PATH)) << library.error();
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
    }

    struct Block {
        std::vector<float> inL, inR, outL, outR;
        explicit Block(int frames, float fill = 0.0f) : inL(frames), inR(frames), outL(frames, fill), outR(frames, fill) {}
    };
    // One accumulating call over the block.
    void process(Block& b, bool replacing = false)
    {
        float* in[] = {b.inL.data(), b.inR.data()};
        float* out[] = {b.outL.data(), b.outR.data()};
        if (replacing)
            plugin.processReplacing(in, out, (VstInt32)b.inL.size());
        else
            plugin.processAccumulating(in, out, (VstInt32)b.inL.size());
    }

    host::PluginLibrary library;
    host::HostedPlugin plugin;
};

} // namespace

// Names, counts, flags and the first program's name: host/stress/FirstContactTest.cpp.
TEST_F(ChorusHostTest, FreshInstanceShowsTheDefaultProgram)
{
    const char* names[] = {"Delay", "LFO Freq", "Width", "Stereo Width", "Feedback", "Mix", "Volume"};
    const char* labels[] = {"ms", "Hz", "ms", "amount", "%", "%", "%"};
    // The program "Default" from the start.
    const char* displays[] = {"3.000000", "2.000000", "2.000000", "100.000000", "0.000000", "50.000000", "100.000000"};
    const float values[] = {0.1f, 0.4f, 0.2f, 1.0f, 0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(plugin.parameterName(i), names[i]);
        EXPECT_EQ(plugin.parameterLabel(i), labels[i]);
        EXPECT_EQ(plugin.parameterDisplay(i), displays[i]);
        EXPECT_EQ(plugin.getParameter(i), values[i]);
    }
    EXPECT_EQ(plugin.parameterName(7), "");
    EXPECT_EQ(plugin.getParameter(7), 0.0f);
}

TEST_F(ChorusHostTest, Programs)
{
    const char* names[] = {"Default", "Light", "Fast", "Slow", "Flanger"};
    for (int p = 0; p < 5; ++p) {
        plugin.setProgram(p);
        EXPECT_EQ(plugin.programName(), names[p]);
    }
    EXPECT_EQ(plugin.parameterDisplay(0), "1.000000"); // Flanger: 1 ms
    EXPECT_EQ(plugin.parameterDisplay(4), "60.000004"); // 100 * 0.6 in single precision

    plugin.setProgram(1);
    char text[] = "20";
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 0, 0, text), 1);
    plugin.setProgram(2);
    plugin.setProgram(1); // the parsed value went into "Light"
    EXPECT_EQ(plugin.parameterDisplay(0), "20.000000");
}

// Inserted and played at once, the chorus sounds as "Default": half the dry signal and
// half a copy delayed by 3 ms, moved by up to 2 ms of LFO excursion, each channel its own:
// an impulse on one side is heard on that side only, dry and wet.
TEST_F(ChorusHostTest, SoundsAsDefaultFromConstruction)
{
    for (bool right : {false, true}) {
        host::HostedPlugin fresh;
        ASSERT_TRUE(fresh.create(library)) << fresh.error();
        Block impulse(2000);
        (right ? impulse.inR : impulse.inL)[100] = 1.0f;
        float* in[] = {impulse.inL.data(), impulse.inR.data()};
        float* out[] = {impulse.outL.data(), impulse.outR.data()};
        fresh.processReplacing(in, out, 2000);
        const std::vector<float>& heard = right ? impulse.outR : impulse.outL;
        const std::vector<float>& other = right ? impulse.outL : impulse.outR;
        EXPECT_EQ(heard[100], 0.5f) << "dry, right " << right;
        int first = 0;
        float wet = 0.0f;
        for (int i = 101; i < 2000; ++i)
            if (heard[i] != 0.0f) {
                first = first ? first : i;
                wet += heard[i];
            }
        EXPECT_GE(first, 100 + 132 - 89) << right;
        EXPECT_LE(first, 100 + 133 + 89) << right;
        EXPECT_NEAR(wet, 0.5f, 0.02f) << right; // interpolated and moving: spread over a few samples
        EXPECT_EQ(other, std::vector<float>(2000, 0.0f)) << "nothing crosses to the other side, right " << right;
    }
}

// The replacing call writes exactly what the accumulating one adds onto cleared
// outputs, whatever the outputs held, in place as well.
TEST_F(ChorusHostTest, ReplacingWritesWhatAccumulatingAddsOnClearedOutputs)
{
    host::HostedPlugin other;
    host::HostedPlugin inPlace;
    ASSERT_TRUE(other.create(library) && inPlace.create(library));
    for (host::HostedPlugin* p : {&plugin, &other, &inPlace})
        p->setProgram(4); // Flanger: feedback too
    for (int round = 0; round < 3; ++round) {
        Block accumulated(777), replaced(777, 0.75f), shared(777);
        for (int i = 0; i < 777; ++i) {
            const float l = std::sin(0.05f * (float)(i + 777 * round));
            const float r = i % 100 == 0 ? -1.0f : -0.0f;
            accumulated.inL[i] = replaced.inL[i] = shared.inL[i] = l;
            accumulated.inR[i] = replaced.inR[i] = shared.inR[i] = r;
        }
        process(accumulated);
        float* in[] = {replaced.inL.data(), replaced.inR.data()};
        float* out[] = {replaced.outL.data(), replaced.outR.data()};
        other.processReplacing(in, out, 777);
        float* io[] = {shared.inL.data(), shared.inR.data()};
        inPlace.processReplacing(io, io, 777);
        for (int i = 0; i < 777; ++i) {
            ASSERT_EQ(std::signbit(replaced.outR[i]), std::signbit(accumulated.outR[i])) << i;
            ASSERT_EQ(replaced.outL[i], accumulated.outL[i]) << i;
            ASSERT_EQ(replaced.outR[i], accumulated.outR[i]) << i;
            ASSERT_EQ(shared.inL[i], accumulated.outL[i]) << i;
            ASSERT_EQ(shared.inR[i], accumulated.outR[i]) << i;
        }
    }
}

TEST_F(ChorusHostTest, SuspendAndResumeSilenceTheWetPath)
{
    plugin.setProgram(4); // Flanger, with feedback
    plugin.setParameter(5, 1.0f); // wet only
    Block loud(4096);
    for (int i = 0; i < 4096; ++i)
        loud.inL[i] = loud.inR[i] = std::sin(0.05f * i);
    process(loud);
    for (bool viaResume : {false, true}) {
        process(loud);
        viaResume ? plugin.resume() : plugin.suspend();
        Block quiet(4096);
        process(quiet);
        EXPECT_EQ(quiet.outL, std::vector<float>(4096, 0.0f)) << viaResume;
        EXPECT_EQ(quiet.outR, std::vector<float>(4096, 0.0f)) << viaResume;
    }
}

// The longest delays at rates above 44100 Hz stay inside the lines (run under AddressSanitizer).
TEST_F(ChorusHostTest, LargestSettingsAtHigherRates)
{
    for (float rate : {48000.0f, 96000.0f, 192000.0f, 5e6f}) {
        plugin.suspend();
        plugin.setSampleRate(rate);
        plugin.resume();
        for (int i = 0; i < 7; ++i) { // through 0, so that every listener converts at this rate
            plugin.setParameter(i, 0.0f);
            plugin.setParameter(i, 1.0f);
        }
        plugin.setParameter(1, 0.1f);
        Block b(512);
        for (int i = 0; i < 512; ++i)
            b.inL[i] = b.inR[i] = (i % 64) < 32 ? 0.25f : -0.25f;
        for (int k = 0; k < 400; ++k) { // several LFO cycles through the whole depth
            process(b);
            b.outL.assign(512, 0.0f);
            b.outR.assign(512, 0.0f);
        }
        plugin.setParameter(4, 0.0f);
        plugin.setParameter(0, 1.0f);
        plugin.setParameter(2, 0.0f);
        plugin.suspend();
        plugin.resume();
        Block impulse(rate > 200000.0f ? 40000 : 8000);
        impulse.inL[10] = 1.0f;
        process(impulse);
        const int expected = 10 + (int)std::lround(rate * 0.03) - 1;
        int found = -1;
        for (size_t i = 11; i < impulse.outL.size(); ++i)
            if (impulse.outL[i] != 0.0f) {
                found = (int)i;
                break;
            }
        if (rate < 200000.0f)
            EXPECT_EQ(found, expected) << rate; // 30 ms of delay, in samples of this rate
        else
            EXPECT_GT(found, 10) << rate; // beyond the sized rates: limited, but inside the lines
    }
}

TEST_F(ChorusHostTest, EmptyBlocksAndMissingBuffersAreIgnored)
{
    plugin.setProgram(0);
    float sample = 1.0f;
    float* channels[] = {&sample, &sample};
    for (VstInt32 frames : {0, -1, -512})
        plugin.effect()->process(plugin.effect(), channels, channels, frames);
    plugin.effect()->process(plugin.effect(), nullptr, channels, 1);
    EXPECT_EQ(sample, 1.0f);
}
