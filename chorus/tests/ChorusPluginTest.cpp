// ChorusPlugin in process: the engine state its parameters and programs set.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chorus/ChorusPlugin.h"

namespace {

struct Deleter {
    void operator()(AudioEffect* effect) const { delete effect; }
};
typedef std::unique_ptr<ChorusPlugin, Deleter> PluginPtr;

void processSilence(ChorusPlugin& plugin, int frames)
{
    std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
    float* in[] = {l.data(), r.data()};
    float* out[] = {ol.data(), orr.data()};
    plugin.process(in, out, frames);
}

} // namespace

// Construction ends in the program "Default": the plug-in sounds as an engine set
// to it by hand (3 ms delay, 2 Hz, 2 ms of excursion, the right side half a cycle
// behind, no feedback, half dry and half wet at full volume).
TEST(ChorusPluginTest, ConstructionSelectsTheDefaultProgram)
{
    PluginPtr plugin(new ChorusPlugin);
    EXPECT_EQ(plugin->getProgram(), 0);
    ASSERT_NE(plugin->findParameter("currentLFO"), nullptr);
    ChorusEngine expected(44100.0f);
    expected.setDelayOffset((float)(44100.0f * 0.1f * 0.03));
    expected.lfo().setFrequency(2.0f);
    expected.lfo().setDepth((float)(2.0f * 44100.0f * 0.001));
    expected.setStereoOffset(1800.0f);
    expected.setFeedbackGain(0.0f);
    expected.setGains(0.5f, 0.5f);

    constexpr int kFrames = 44100; // a whole LFO cycle and more
    std::vector<float> l(kFrames), r(kFrames), pluginL(kFrames), pluginR(kFrames), engineL(kFrames), engineR(kFrames);
    uint32_t seed = 11;
    for (int j = 0; j < kFrames; ++j) {
        seed = seed * 1664525u + 1013904223u;
        l[j] = (float)(seed >> 8) / 8388608.0f - 1.0f;
        r[j] = j % 700 == 0 ? 1.0f : 0.0f;
    }
    float* in[] = {l.data(), r.data()};
    float* out[] = {pluginL.data(), pluginR.data()};
    plugin->processReplacing(in, out, kFrames);
    expected.processReplacing(l.data(), r.data(), engineL.data(), engineR.data(), kFrames);
    EXPECT_EQ(pluginL, engineL);
    EXPECT_EQ(pluginR, engineR);
}

TEST(ChorusPluginTest, ParametersAndProgramsSetTheEngine)
{
    PluginPtr plugin(new ChorusPlugin);
    const ChorusEngine& e = plugin->engine();
    plugin->setParameter(ChorusPlugin::kVolume, 0.5f);
    EXPECT_EQ(e.dryGain(), 0.25f);
    EXPECT_EQ(e.wetGain(), 0.25f);
    plugin->setParameter(ChorusPlugin::kMix, 1.0f);
    EXPECT_EQ(e.dryGain(), 0.0f);
    EXPECT_EQ(e.wetGain(), 0.5f);
    EXPECT_EQ(plugin->program(0)->value(ChorusPlugin::kMix), 1.0f);

    plugin->setProgram(4); // Flanger
    EXPECT_FLOAT_EQ(e.delayOffset(), 44.1f);
    EXPECT_FLOAT_EQ(e.feedbackGain(), 0.6f);
    EXPECT_FLOAT_EQ(e.lfo().frequency.load(), 3.0f);
}

// The largest settings at 44100 Hz reach exactly the last sample of the ring.
TEST(ChorusPluginTest, LargestSettingsFillTheRingExactly)
{
    PluginPtr plugin(new ChorusPlugin);
    plugin->setParameter(ChorusPlugin::kDelay, 1.0f);
    plugin->setParameter(ChorusPlugin::kWidth, 1.0f);
    const ChorusEngine& e = plugin->engine();
    EXPECT_EQ(e.delayOffset() + e.lfo().depth.load(), (float)(e.ringLength() - 1));
}

TEST(ChorusPluginTest, SampleRateInForceConvertsTimesAndSizesTheLines)
{
    struct Case {
        float rate;
        int32_t ringLength;
    } cases[] = {{22050.0f, 1765}, {44100.0f, 1765}, {48000.0f, 1921}, {96000.0f, 3841}};
    for (const Case& c : cases) {
        PluginPtr plugin(new ChorusPlugin);
        plugin->dispatcher(effSetSampleRate, 0, 0, nullptr, c.rate);
        plugin->setParameter(ChorusPlugin::kDelay, 1.0f);
        plugin->setParameter(ChorusPlugin::kWidth, 1.0f);
        plugin->setParameter(ChorusPlugin::kLfoFreq, 0.4f);
        const ChorusEngine& e = plugin->engine();
        EXPECT_EQ(e.ringLength(), c.ringLength) << c.rate;
        EXPECT_FLOAT_EQ(e.delayOffset(), c.rate * 0.03f) << c.rate;
        EXPECT_FLOAT_EQ(e.lfo().depth.load(), c.rate * 0.01f) << c.rate;
        EXPECT_LE(e.delayOffset() + e.lfo().depth.load(), (float)(e.ringLength() - 1)) << c.rate;
        // The LFO keeps the rate it was built with.
        EXPECT_FLOAT_EQ(e.lfo().increment.load(), 2.0f * 3600.0f / 44100.0f) << c.rate;
    }
}

TEST(ChorusPluginTest, MonitorRefreshEvery2206FramesAcrossInstances)
{
    PluginPtr first(new ChorusPlugin), second(new ChorusPlugin);
    first->setProgram(0);
    EffectParameter* monitor = first->findParameter("currentLFO");
    ASSERT_NE(monitor, nullptr);

    // Bring the shared count to 0 with a block that ends right on a refresh.
    processSilence(*second, ChorusPlugin::kMonitorPeriod - ChorusPlugin::monitorFrameCount());
    EXPECT_EQ(ChorusPlugin::monitorFrameCount(), 0);

    processSilence(*second, 1000);
    processSilence(*first, 1205);
    EXPECT_EQ(ChorusPlugin::monitorFrameCount(), 2205);
    EXPECT_EQ(monitor->value(), 0.0f);

    // The next frame refreshes before its LFO step: the excursion of the phase reached so far.
    const float expected = first->engine().excursionRatio();
    EXPECT_GT(expected, 0.0f);
    processSilence(*first, 1);
    EXPECT_EQ(ChorusPlugin::monitorFrameCount(), 0);
    EXPECT_FLOAT_EQ(monitor->value(), expected);

    processSilence(*first, 3 * ChorusPlugin::kMonitorPeriod + 17);
    EXPECT_EQ(ChorusPlugin::monitorFrameCount(), 17);
    EXPECT_GE(monitor->value(), 0.0f);
    EXPECT_LE(monitor->value(), 1.0f);

    for (VstInt32 frames : {0, -1}) {
        float* none[] = {nullptr, nullptr};
        first->process(none, none, frames);
        EXPECT_EQ(ChorusPlugin::monitorFrameCount(), 17);
    }
}
