// Polytap as a host sees it: loaded through its entry function, driven
// through the descriptor only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PolytapTestSupport.h"
#include "host/loader/PluginHost.h"

namespace {

using namespace polytap_test;

// Host channel buffers, each `frames` long and filled with one value.
struct Channels {
    Channels(std::vector<float> levels, VstInt32 frames)
    {
        for (float level : levels)
            data.emplace_back(frames, level);
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** get() { return pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

class PolytapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.load(POLYTAP_PATH)) << library.error(); }

    // An instance whose host answers the first `inputs` / `outputs` pins connected (-1: all).
    host::HostedPlugin& create(int inputs = 2, int outputs = 2)
    {
        host::HostState state;
        state.connectedInputs = inputs;
        state.connectedOutputs = outputs;
        instances.push_back(std::make_unique<host::HostedPlugin>(state));
        host::HostedPlugin& plugin = *instances.back();
        EXPECT_TRUE(plugin.create(library)) << plugin.error();
        return plugin;
    }

    // Every voice unrouted, passing its input through unfiltered and undelayed, at volume 0;
    // mix 0 (voices only).
    static void plainVoices(host::HostedPlugin& plugin)
    {
        for (int v = 0; v < 10; ++v) {
            plugin.setParameter(v, 0.0f);
            plugin.setParameter(10 + v, 0.0f);
            plugin.setParameter(voiceParameter(v, kDelay), 0.0f);
            plugin.setParameter(voiceParameter(v, kVolume), 0.0f);
            plugin.setParameter(voiceParameter(v, kFeedback), 0.0f);
            plugin.setParameter(voiceParameter(v, kSync), 0.0f);
            plugin.setParameter(voiceParameter(v, kFilterType), 0.0f);
        }
        plugin.setParameter(kMix, 0.0f);
    }

    // Sends voice v from input place `from` to output place `to` (route numbers) at a volume.
    static void route(host::HostedPlugin& plugin, int voice, int from, int to, float volume, int inputPlaces = 8,
                      int outputPlaces = 6)
    {
        plugin.setParameter(voice, (from + 0.5f) / inputPlaces);
        plugin.setParameter(10 + voice, (to + 0.5f) / outputPlaces);
        plugin.setParameter(voiceParameter(voice, kVolume), volume);
    }

    static bool setArrangement(host::HostedPlugin& plugin, Arrangement& in, Arrangement& out)
    {
        return plugin.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in.get()), out.get()) == 1;
    }

    host::PluginLibrary library;
    std::vector<std::unique_ptr<host::HostedPlugin>> instances;
};

// A route number as the display shows it.
std::string routeText(int route)
{
    char text[16];
    std::snprintf(text, sizeof text, "%7d", route);
    return text;
}

// Every sample of the channel equals the value.
::testing::AssertionResult constant(const std::vector<float>& channel, float value)
{
    for (size_t j = 0; j < channel.size(); ++j)
        if (!(std::fabs(channel[j] - value) <= 1e-6f * std::max(1.0f, std::fabs(value))))
            return ::testing::AssertionFailure() << "sample " << j << " is " << channel[j] << ", not " << value;
    return ::testing::AssertionSuccess();
}

// Every sample of every channel is a number no larger than the bound.
::testing::AssertionResult finiteAndBounded(const Channels& channels, float bound)
{
    for (size_t c = 0; c < channels.data.size(); ++c)
        for (size_t j = 0; j < channels.data[c].size(); ++j)
            if (!(std::fabs(channels.data[c][j]) <= bound))
                return ::testing::AssertionFailure()
                       << "channel " << c << " sample " << j << " is " << channels.data[c][j];
    return ::testing::AssertionSuccess();
}

} // namespace

// Names, counts, flags and the first program's name: host/stress/FirstContactTest.cpp.
TEST_F(PolytapTest, FreshInstanceHoldsTheFirstProgramsVoicesAndRoutes)
{
    host::HostedPlugin& plugin = create();
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, nullptr), 0);
    // Construction ends in program 0: voices, routes and mix as it stores them.
    EXPECT_NEAR(plugin.getParameter(21), 0.551946f, 1.0f / 56000);
    EXPECT_EQ(plugin.parameterDisplay(21), "1/4");
    EXPECT_EQ(plugin.parameterLabel(21), "Tempo");
    EXPECT_EQ(plugin.getParameter(kMix), 0.654545f);
    EXPECT_EQ(plugin.getParameter(0), 0.125f);
    EXPECT_EQ(plugin.parameterDisplay(12), "      2"); // 0.333333 of six places: Out 2
}

TEST_F(PolytapTest, ChannelCountsFollowThePinQueries)
{
    struct Case {
        int connectedInputs, connectedOutputs, inputs, outputs;
    } cases[] = {
        {2, 2, 2, 2}, {0, 1, 0, 1}, {5, 3, 5, 3}, {20, 20, 20, 20},
        // A host that also calls the pin past the twentieth connected answers for no
        // track (as hosts that answer every index do): the plug-in takes a stereo pair.
        {-1, -1, 2, 2}, {25, 20, 2, 20}, {21, 1, 2, 1},
    };
    for (const Case& c : cases) {
        host::HostedPlugin& plugin = create(c.connectedInputs, c.connectedOutputs);
        EXPECT_EQ(plugin.effect()->numInputs, c.inputs) << c.connectedInputs;
        EXPECT_EQ(plugin.effect()->numOutputs, c.outputs) << c.connectedOutputs;
        VstSpeakerArrangement* in = nullptr;
        VstSpeakerArrangement* out = nullptr;
        EXPECT_EQ(plugin.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(in->numChannels, c.inputs);
        EXPECT_EQ(out->numChannels, c.outputs);
        EXPECT_EQ(in->type, kSpeakerArrUserDefined);
    }
}

// Polytap asks for pins only when its configuration can change, and for time
// information only after asking once whether the host sends it.
TEST_F(PolytapTest, AsksTheHostOnlyWhatItMayAndWhenItMust)
{
    host::HostedPlugin& plugin = create();
    const uint64_t pinsAtConstruction = plugin.calls(audioMasterPinConnected);
    EXPECT_GT(pinsAtConstruction, 0u);
    EXPECT_EQ(plugin.calls(audioMasterCanDo), 1u);
    for (int block = 0; block < 10; ++block) {
        Channels in({0.5f, 0.5f}, 256), out({0.0f, 0.0f}, 256);
        plugin.processReplacing(in.get(), out.get(), 256);
        EXPECT_TRUE(finiteAndBounded(out, 4.0f)) << block;
    }
    EXPECT_EQ(plugin.calls(audioMasterPinConnected), pinsAtConstruction);
    EXPECT_EQ(plugin.calls(audioMasterGetTime), 10u);
    EXPECT_LT(plugin.firstCall(audioMasterCanDo), plugin.firstCall(audioMasterGetTime));
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    EXPECT_GT(plugin.calls(audioMasterPinConnected), pinsAtConstruction);
    EXPECT_EQ(plugin.calls(audioMasterCanDo), 1u);

    // A host that says it sends no time information is not asked for it.
    host::HostState silent;
    silent.giveTimeInfo = false;
    instances.push_back(std::make_unique<host::HostedPlugin>(silent));
    host::HostedPlugin& other = *instances.back();
    ASSERT_TRUE(other.create(library));
    Channels in({0.5f, 0.5f}, 256), out({0.0f, 0.0f}, 256);
    other.processReplacing(in.get(), out.get(), 256);
    EXPECT_TRUE(finiteAndBounded(out, 4.0f));
    EXPECT_EQ(other.calls(audioMasterGetTime), 0u);
}

TEST_F(PolytapTest, ParameterNamesLabelsAndDisplays)
{
    host::HostedPlugin& plugin = create();
    struct Case {
        VstInt32 number;
        const char* name;
    } names[] = {{0, "#1 Input Channel"},   {9, "#10 Input Channel"},   {10, "#1 Output Channel"},
                 {19, "#10 Output Channel"}, {20, "Wet/Dry Mix Volume"}, {21, "#1: Delay"},
                 {25, "#1: Filter Type"},    {27, "#1: Resonance"},      {90, "#10: Resonance"},
                 {91, "Auto #1 Type"},       {97, "Auto #1 Power"},      {98, ""},
                 {226, "Auto #10 Type"},     {240, ""}};
    for (const Case& c : names)
        EXPECT_EQ(plugin.parameterName(c.number), c.name) << c.number;

    plugin.setParameter(voiceParameter(0, kDelay), 1.0f);
    plugin.setParameter(voiceParameter(0, kSync), 1.0f);
    EXPECT_EQ(plugin.parameterLabel(21), "Tempo");
    EXPECT_EQ(plugin.parameterDisplay(21), "4");
    EXPECT_EQ(plugin.parameterLabel(22), "");
    plugin.setParameter(0, 0.7f); // 0.7 x 8 places
    EXPECT_EQ(plugin.parameterDisplay(0), "      5");
    plugin.setParameter(kMix, 0.25f);
    EXPECT_EQ(plugin.parameterDisplay(kMix), "0.250000");
    plugin.setParameter(modulatorParameter(0, 1), 26.0f); // Index carries the raw parameter number
    EXPECT_EQ(plugin.parameterDisplay(modulatorParameter(0, 1)), "#1: Cutoff");

    char untouched[16] = "keep";
    for (VstInt32 number : {-1, 241, 100000}) {
        plugin.dispatch(effGetParamName, number, 0, untouched);
        plugin.dispatch(effGetParamLabel, number, 0, untouched);
        plugin.dispatch(effGetParamDisplay, number, 0, untouched);
        EXPECT_EQ(plugin.getParameter(number), 0.0f);
    }
    for (VstInt32 number : {0, 20, 91}) // only the voices have labels
        plugin.dispatch(effGetParamLabel, number, 0, untouched);
    for (VstInt32 number : {98, 240}) // nor do the step values have names or texts
        plugin.dispatch(effGetParamDisplay, number, 0, untouched);
    EXPECT_STREQ(untouched, "keep");
}

TEST_F(PolytapTest, CanDoExactlyItsList)
{
    host::HostedPlugin& plugin = create();
    struct Case {
        const char* text;
        VstIntPtr answer;
    } cases[] = {{"receiveVstTimeInfo", 1}, {"1in1out", 1}, {"1in2out", 1}, {"2in1out", 1}, {"2in2out", 1},
                 {"2in4out", 1},            {"4in2out", 1}, {"4in4out", 1}, {"4in8out", 1}, {"8in4out", 1},
                 {"8in8out", 1},            {"2in8out", 0}, {"sendVstTimeInfo", 0},         {"", 0},
                 {"2in2out ", 0},           {"2IN2OUT", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
}

TEST_F(PolytapTest, InputPlacesWithTwoInsAndTwoOuts)
{
    // Feeders fill every place with its own level; the probe (voice 10) reads route r and adds into Out 2.
    const float heard[] = {0.0f, 1.0f, 2.0f, 1.0f, 0.25f, 3.0f, 4.0f, 5.0f, 6.0f};
    for (int r = 0; r <= 8; ++r) {
        host::HostedPlugin& plugin = create();
        plainVoices(plugin);
        route(plugin, 0, 1, 1, 1.0f);  // In 1 -> Out 1
        route(plugin, 1, 1, 3, 3.0f);  // -> Intern 1
        route(plugin, 2, 1, 4, 4.0f);  // -> Intern 2
        route(plugin, 3, 1, 5, 5.0f);  // -> Intern 3
        route(plugin, 4, 1, 6, 6.0f);  // -> Intern 4
        route(plugin, 5, 1, 2, 0.25f); // -> Out 2
        route(plugin, 9, r, 2, 1.0f);
        EXPECT_EQ(plugin.parameterDisplay(9), routeText(r));
        Channels in({1.0f, 2.0f}, 64), out({0.0f, 0.0f}, 64);
        plugin.processReplacing(in.get(), out.get(), 64);
        EXPECT_TRUE(constant(out.data[0], 1.0f)) << "route " << r;
        // Reading Out 2 itself hears what voice 6 added, before the probe adds to it.
        EXPECT_TRUE(constant(out.data[1], 0.25f + heard[r])) << "route " << r;
    }
}

TEST_F(PolytapTest, OutputPlacesWithTwoInsAndTwoOuts)
{
    struct Expected {
        float out1, out2;
    } expected[] = {{0, 0}, {1, 0}, {0, 1}, {0, 10}, {0, 100}, {0, 1000}, {0, 10000}};
    for (int r = 0; r <= 6; ++r) {
        host::HostedPlugin& plugin = create();
        plainVoices(plugin);
        route(plugin, 0, 1, r, 1.0f);
        // Each bus is read by a later voice that adds it into Out 2 with its own gain.
        route(plugin, 1, 5, 2, 10.0f);
        route(plugin, 2, 6, 2, 100.0f);
        route(plugin, 3, 7, 2, 1000.0f);
        route(plugin, 4, 8, 2, 10000.0f);
        EXPECT_EQ(plugin.parameterDisplay(10), routeText(r));
        Channels in({1.0f, 0.0f}, 32), out({0.0f, 0.0f}, 32);
        plugin.processReplacing(in.get(), out.get(), 32);
        EXPECT_TRUE(constant(out.data[0], expected[r].out1)) << "route " << r;
        EXPECT_TRUE(constant(out.data[1], expected[r].out2)) << "route " << r;
    }
}

TEST_F(PolytapTest, VoicesFeedOnlyHigherVoicesWithinTheBlock)
{
    host::HostedPlugin& plugin = create();
    plainVoices(plugin);
    route(plugin, 1, 1, 3, 1.0f); // voice 2: In 1 -> Intern 1
    route(plugin, 0, 5, 1, 1.0f); // voice 1 reads Intern 1, which only voice 2 writes: silence
    route(plugin, 2, 2, 4, 1.0f); // voice 3: In 2 -> Intern 2
    route(plugin, 3, 6, 2, 1.0f); // voice 4 reads Intern 2 in the same block
    for (int block = 0; block < 3; ++block) {
        Channels in({1.0f, 2.0f}, 128), out({9.0f, 9.0f}, 128);
        plugin.processReplacing(in.get(), out.get(), 128);
        EXPECT_TRUE(constant(out.data[0], 0.0f)) << "block " << block;
        EXPECT_TRUE(constant(out.data[1], 2.0f)) << "block " << block;
    }
}

TEST_F(PolytapTest, InputNoneHearsNothing)
{
    host::HostedPlugin& plugin = create();
    plainVoices(plugin);
    route(plugin, 0, 1, 0, 5.0f); // In 1 into no place
    route(plugin, 1, 0, 1, 1.0f); // no place into Out 1
    route(plugin, 2, 2, 0, 7.0f);
    route(plugin, 3, 0, 2, 1.0f);
    // A voice with a delay and feedback on "none" still hears nothing.
    plugin.setParameter(voiceParameter(4, kDelay), 0.001f);
    plugin.setParameter(voiceParameter(4, kFeedback), 0.9f);
    route(plugin, 4, 0, 2, 1.0f);
    for (int block = 0; block < 4; ++block) {
        Channels in({1.0f, 1.0f}, 100), out({0.0f, 0.0f}, 100);
        plugin.processReplacing(in.get(), out.get(), 100);
        EXPECT_TRUE(constant(out.data[0], 0.0f)) << "block " << block;
        EXPECT_TRUE(constant(out.data[1], 0.0f)) << "block " << block;
    }
}

TEST_F(PolytapTest, BlendPairsEachOutputWithItsOwnInput)
{
    host::HostedPlugin& plugin = create();
    plainVoices(plugin);
    plugin.setParameter(kMix, 0.25f);
    route(plugin, 0, 1, 2, 1.0f); // In 1 -> Out 2
    route(plugin, 1, 2, 2, 1.0f); // In 2 -> Out 2
    Channels in({1.0f, 2.0f}, 64), out({0.0f, 0.0f}, 64);
    plugin.processReplacing(in.get(), out.get(), 64);
    EXPECT_TRUE(constant(out.data[0], 0.25f * 1.0f));
    EXPECT_TRUE(constant(out.data[1], 0.75f * 3.0f + 0.25f * 2.0f));

    // An unconnected input is silence for the voices and the dry part; an unconnected output is left
    // alone. The pins are asked again when processing resumes.
    plugin.state().connectedInputs = 1;
    plugin.state().connectedOutputs = 1;
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    Channels in2({1.0f, 2.0f}, 64), out2({-3.0f, -3.0f}, 64);
    plugin.processReplacing(in2.get(), out2.get(), 64);
    EXPECT_TRUE(constant(out2.data[0], 0.25f));
    EXPECT_TRUE(constant(out2.data[1], -3.0f));

    plugin.state().connectedOutputs = 2;
    plugin.dispatch(effMainsChanged, 0, 0);
    plugin.dispatch(effMainsChanged, 0, 1);
    Channels in3({1.0f, 2.0f}, 64), out3({-3.0f, -3.0f}, 64);
    plugin.processReplacing(in3.get(), out3.get(), 64);
    EXPECT_TRUE(constant(out3.data[1], 0.75f * 1.0f));
    // The host's inputs are only read (hosts may hand one buffer to several plug-ins).
    for (Channels* inputs : {&in, &in2, &in3}) {
        EXPECT_TRUE(constant(inputs->data[0], 1.0f));
        EXPECT_TRUE(constant(inputs->data[1], 2.0f));
    }
}

TEST_F(PolytapTest, TheBlockSizeNeverChangesTheSound)
{
    // Filtered voices crossing through buses and sums. With blocks up to 280
    // frames no voice hears its own block (their filters run side by side),
    // with 512 every voice does, and 300 mixes both.
    struct Voice {
        int from, to;
        float samples, volume, feedback, type;
    } voices[] = {
        {1, 3, 300, 0.9f, 0.5f, 0.5f},   // In 1 -> Intern 1, lowpass
        {5, 1, 400, 0.8f, 0.3f, 1.0f},   // Intern 1 -> Out 1, bandpass
        {2, 2, 350, 0.7f, 0.2f, 0.75f},  // In 2 -> Out 2, highpass
        {4, 2, 500, 0.6f, 0.6f, 0.25f},  // Out 2 -> Out 2, notch
        {6, 1, 320, 1.0f, 0.4f, 0.5f},   // Intern 2, written only by the next voice -> Out 1
        {1, 4, 280, 0.5f, 0.7f, 1.0f},   // In 1 -> Intern 2
    };
    const VstInt32 total = 8192;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> left(total), right(total);
    for (VstInt32 j = 0; j < total; ++j) {
        left[j] = noise(random);
        right[j] = noise(random);
    }
    std::vector<std::vector<float>> reference;
    for (VstInt32 block : {256, 280, 300, 512, 1000, 4096}) {
        host::HostedPlugin& plugin = create();
        plainVoices(plugin);
        plugin.setParameter(kMix, 0.3f);
        for (int v = 0; v < 6; ++v) {
            const Voice& voice = voices[v];
            route(plugin, v, voice.from, voice.to, voice.volume);
            plugin.setParameter(voiceParameter(v, kDelay), (voice.samples + 0.5f) / 56000.0f);
            plugin.setParameter(voiceParameter(v, kFeedback), voice.feedback);
            plugin.setParameter(voiceParameter(v, kFilterType), voice.type);
            plugin.setParameter(voiceParameter(v, kCutoff), 0.1f * (v + 1));
            plugin.setParameter(voiceParameter(v, kResonance), 0.4f);
        }
        std::vector<std::vector<float>> out(2);
        for (VstInt32 start = 0; start < total; start += block) {
            const VstInt32 frames = std::min(block, total - start);
            Channels in({0.0f, 0.0f}, frames), o({0.0f, 0.0f}, frames);
            std::copy(left.begin() + start, left.begin() + start + frames, in.data[0].begin());
            std::copy(right.begin() + start, right.begin() + start + frames, in.data[1].begin());
            plugin.processReplacing(in.get(), o.get(), frames);
            for (int c = 0; c < 2; ++c)
                out[c].insert(out[c].end(), o.data[c].begin(), o.data[c].end());
        }
        if (reference.empty()) {
            reference = out;
            continue;
        }
        for (int c = 0; c < 2; ++c)
            for (VstInt32 j = 0; j < total; ++j)
                ASSERT_EQ(out[c][j], reference[c][j]) << "blocks of " << block << ", output " << c + 1
                                                      << ", sample " << j;
    }
}

// Blocks longer than the plug-in's buffers are processed in pieces: the same sound as in
// blocks a host usually sends, in place too.
TEST_F(PolytapTest, LongBlocksSoundAsShortOnes)
{
    const VstInt32 total = 100000;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> left(total), right(total);
    for (VstInt32 j = 0; j < total; ++j) {
        left[j] = j < 30000 ? noise(random) : 0.0f;
        right[j] = j < 20000 ? noise(random) : 0.0f;
    }
    host::HostedPlugin& shortBlocks = create();
    host::HostedPlugin& oneBlock = create();
    std::vector<std::vector<float>> reference(2);
    for (VstInt32 start = 0; start < total; start += 1000) {
        Channels in({0.0f, 0.0f}, 1000), out({0.0f, 0.0f}, 1000);
        std::copy(left.begin() + start, left.begin() + start + 1000, in.data[0].begin());
        std::copy(right.begin() + start, right.begin() + start + 1000, in.data[1].begin());
        shortBlocks.processReplacing(in.get(), out.get(), 1000);
        for (int c = 0; c < 2; ++c)
            reference[c].insert(reference[c].end(), out.data[c].begin(), out.data[c].end());
    }
    Channels io({0.0f, 0.0f}, total);
    io.data[0] = left;
    io.data[1] = right;
    oneBlock.processReplacing(io.get(), io.get(), total);
    for (int c = 0; c < 2; ++c)
        for (VstInt32 j = 0; j < total; ++j)
            ASSERT_EQ(io.data[c][j], reference[c][j]) << "output " << c + 1 << ", sample " << j;
    EXPECT_FALSE(constant(reference[1], 0.0f));
}

TEST_F(PolytapTest, AccumulatingCallAddsNothingAndSpeaksOnce)
{
    host::HostedPlugin& first = create();
    host::HostedPlugin& second = create();
    ::testing::internal::CaptureStderr();
    for (host::HostedPlugin* plugin : {&first, &second, &first, &second}) {
        Channels in({0.5f, 0.5f}, 64), out({1.0f, 1.0f}, 64);
        plugin->processAccumulating(in.get(), out.get(), 64);
        EXPECT_TRUE(constant(out.data[0], 1.0f));
        EXPECT_TRUE(constant(out.data[1], 1.0f));
    }
    const std::string notice = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 2) << notice;
    EXPECT_NE(notice.find("processReplacing"), std::string::npos) << notice;
}

TEST_F(PolytapTest, TwoToEightChannelsMovesTheRoutes)
{
    host::HostedPlugin& plugin = create();
    plugin.setParameter(0, 0.125f);
    EXPECT_EQ(plugin.parameterDisplay(0), "      1"); // In 1 of 8 places
    Arrangement in(8, 7), out(8, 8);
    EXPECT_TRUE(setArrangement(plugin, in, out));
    EXPECT_EQ(plugin.parameterDisplay(0), "      2"); // In 2 of 20 places
    EXPECT_EQ(plugin.getParameter(0), 0.125f);
    VstSpeakerArrangement* mineIn = nullptr;
    VstSpeakerArrangement* mineOut = nullptr;
    plugin.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mineIn), &mineOut);
    ASSERT_TRUE(mineIn && mineOut);
    EXPECT_EQ(mineIn->numChannels, 8);
    EXPECT_EQ(mineIn->type, 7);
    EXPECT_EQ(mineOut->type, 8);
    // The host's arrays keep the descriptor's two channels.
    EXPECT_EQ(plugin.effect()->numInputs, 2);
    EXPECT_EQ(plugin.effect()->numOutputs, 2);

    // Places beyond the host's arrays are silence and are never written: the
    // third pointers stand for memory the host does not own.
    plainVoices(plugin);
    plugin.setParameter(kMix, 0.5f);
    route(plugin, 0, 3, 1, 1.0f, 20, 12); // In 3 -> Out 1
    route(plugin, 1, 1, 3, 1.0f, 20, 12); // In 1 -> Out 3
    route(plugin, 2, 8, 2, 1.0f, 20, 12); // In 8 -> Out 2
    Channels in3({1.0f, 2.0f, 1000.0f}, 64), out3({0.0f, 0.0f, -5.0f}, 64);
    plugin.processReplacing(in3.get(), out3.get(), 64);
    EXPECT_TRUE(constant(out3.data[0], 0.5f));
    EXPECT_TRUE(constant(out3.data[1], 1.0f));
    EXPECT_TRUE(constant(out3.data[2], -5.0f));
    EXPECT_TRUE(constant(in3.data[2], 1000.0f));
}

TEST_F(PolytapTest, ArrangementChangesLeaveTheProgramsAlone)
{
    // Before any program is selected, program 0 holds its stored routing.
    host::HostedPlugin& plugin = create();
    Arrangement in(8), out(8);
    EXPECT_TRUE(setArrangement(plugin, in, out));
    plugin.setProgram(0);
    EXPECT_EQ(plugin.getParameter(0), 0.125f);
    EXPECT_EQ(plugin.getParameter(2), 0.625f);
    EXPECT_EQ(plugin.getParameter(10), 0.166667f);
    EXPECT_EQ(plugin.parameterDisplay(0), "      2");

    plugin.setProgram(1);
    plugin.setParameter(3, 0.9f);
    Arrangement in2(2), out2(2);
    EXPECT_TRUE(setArrangement(plugin, in2, out2));
    plugin.setProgram(0);
    plugin.setProgram(1);
    EXPECT_EQ(plugin.getParameter(3), 0.9f);
    EXPECT_EQ(plugin.getParameter(4), 0.625f);
}

TEST_F(PolytapTest, MoreThanTwentyChannelsAreCutToTwenty)
{
    struct Case {
        int inputs, outputs;
    } cases[] = {{24, 2}, {2, 24}, {24, 24}, {21, 20}};
    for (const Case& c : cases) {
        host::HostedPlugin& plugin = create();
        Arrangement in(c.inputs), out(c.outputs);
        EXPECT_FALSE(setArrangement(plugin, in, out)) << c.inputs << " " << c.outputs;
        VstSpeakerArrangement* mineIn = nullptr;
        VstSpeakerArrangement* mineOut = nullptr;
        plugin.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mineIn), &mineOut);
        ASSERT_TRUE(mineIn && mineOut);
        EXPECT_EQ(mineIn->numChannels, std::min(c.inputs, 20));
        EXPECT_EQ(mineOut->numChannels, std::min(c.outputs, 20));
        EXPECT_EQ(mineIn->type, c.inputs > 20 ? kSpeakerArrUserDefined : kSpeakerArrStereo);
        plugin.setParameter(0, 1.0f);
        plugin.setParameter(10, 1.0f);
        EXPECT_EQ(plugin.parameterDisplay(0), routeText(std::min(c.inputs, 20) + std::min(c.outputs, 20) + 4));
        EXPECT_EQ(plugin.parameterDisplay(10), routeText(std::min(c.outputs, 20) + 4));
        Channels io({1.0f, 1.0f}, 64), out2({0.0f, 0.0f}, 64);
        plugin.processReplacing(io.get(), out2.get(), 64);
        EXPECT_TRUE(finiteAndBounded(out2, 8.0f)) << c.inputs << " in, " << c.outputs << " out";
    }

    host::HostedPlugin& plugin = create();
    Arrangement two(2);
    EXPECT_EQ(plugin.dispatch(effSetSpeakerArrangement, 0, 0, two.get()), 0);
    EXPECT_EQ(plugin.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(two.get()), nullptr), 0);
    Arrangement negative(-3);
    EXPECT_FALSE(setArrangement(plugin, negative, two));
    VstSpeakerArrangement* mineIn = nullptr;
    plugin.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&mineIn), nullptr);
    ASSERT_TRUE(mineIn);
    EXPECT_EQ(mineIn->numChannels, 2); // a count that is no count leaves the arrangement as it was
}

TEST_F(PolytapTest, ProgramZeroCrossesTheEchoes)
{
    host::HostedPlugin& plugin = create(); // the host reports 120 beats per minute: a quarter is 22050 samples
    plugin.setProgram(0);
    EXPECT_EQ(plugin.parameterDisplay(21), "1/4");
    EXPECT_EQ(plugin.parameterLabel(21), "Tempo");
    EXPECT_EQ(plugin.parameterDisplay(28), "1/8");
    EXPECT_EQ(plugin.parameterDisplay(35), "1/4");
    const char* routes[][2] = {{"      1", "      1"}, {"      2", "      3"}, {"      5", "      2"}};
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(plugin.parameterDisplay(v), routes[v][0]) << "voice " << v + 1;
        EXPECT_EQ(plugin.parameterDisplay(10 + v), routes[v][1]) << "voice " << v + 1;
    }

    // An impulse on each input: voice 1 echoes In 1 into Out 1 every quarter;
    // voice 2 sends In 2 after an eighth into Intern 1, which voice 3 echoes into Out 2.
    const float mix = 0.654545f, wet = 1.0f - mix;
    const VstInt32 total = 60 * 1024, block = 512;
    std::vector<float> out1, out2;
    for (VstInt32 start = 0; start < total; start += block) {
        Channels in({0.0f, 0.0f}, block), out({0.0f, 0.0f}, block);
        if (start == 0)
            in.data[0][0] = in.data[1][0] = 1.0f;
        plugin.processReplacing(in.get(), out.get(), block);
        out1.insert(out1.end(), out.data[0].begin(), out.data[0].end());
        out2.insert(out2.end(), out.data[1].begin(), out.data[1].end());
    }
    std::vector<float> expected1(total, 0.0f), expected2(total, 0.0f);
    expected1[0] = mix;
    expected1[22050] = wet;
    expected1[44100] = wet * 0.58875f;
    expected2[0] = mix;
    expected2[33075] = wet;
    expected2[55125] = wet * 0.572792f;
    for (VstInt32 j = 0; j < total; ++j) {
        ASSERT_NEAR(out1[j], expected1[j], 1e-6f) << "Out 1 sample " << j;
        ASSERT_NEAR(out2[j], expected2[j], 1e-6f) << "Out 2 sample " << j;
    }
}

TEST_F(PolytapTest, ProgramFiveIsSilent)
{
    host::HostedPlugin& plugin = create();
    plugin.setProgram(0);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    auto noiseBlock = [&](Channels& in) {
        for (auto& channel : in.data)
            for (float& sample : channel)
                sample = noise(random);
    };
    for (int block = 0; block < 20; ++block) {
        Channels in({0.0f, 0.0f}, 512), out({0.0f, 0.0f}, 512);
        noiseBlock(in);
        plugin.processReplacing(in.get(), out.get(), 512);
    }
    plugin.setProgram(5);
    EXPECT_EQ(plugin.programName(), "Init");
    for (int block = 0; block < 4; ++block) {
        Channels in({0.0f, 0.0f}, 512), out({3.0f, 3.0f}, 512);
        noiseBlock(in);
        plugin.processReplacing(in.get(), out.get(), 512);
        EXPECT_TRUE(constant(out.data[0], 0.0f));
        EXPECT_TRUE(constant(out.data[1], 0.0f));
    }
}

TEST_F(PolytapTest, ProgramsKeepTheirEditsAndNames)
{
    host::HostedPlugin& plugin = create();
    const char* names[] = {"Stereo: Cross Delay", "Stereo: Weird Synced",  "Stereo: Bounce", "Stereo: Stuck Echos",
                           "Stereo: Filtered Sync", "Init", "Init", "Init", "Init", "Init"};
    for (int p = 0; p < 10; ++p) {
        plugin.setProgram(p);
        EXPECT_EQ(plugin.programName(), names[p]);
        EXPECT_EQ(plugin.program(), p);
    }

    plugin.setProgram(2);
    EXPECT_NEAR(plugin.getParameter(21), 0.568268f, 1.0f / 56000);
    plugin.setParameter(21, 0.3f);
    plugin.setProgram(3);
    EXPECT_NEAR(plugin.getParameter(21), 0.687125f, 1.0f / 56000);
    plugin.setProgram(2);
    EXPECT_FLOAT_EQ(plugin.getParameter(21), 0.3f);

    plugin.setProgram(5);
    plugin.setParameter(24, 1.0f);
    EXPECT_EQ(plugin.parameterLabel(21), "Tempo");
    plugin.setProgram(6);
    EXPECT_EQ(plugin.getParameter(24), 0.0f);
    plugin.setProgram(5);
    EXPECT_EQ(plugin.getParameter(24), 1.0f);

    std::string longName(300, 'q');
    plugin.dispatch(effSetProgramName, 0, 0, longName.data());
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    plugin.dispatch(effGetProgramName, 0, 0, buffer);
    EXPECT_EQ(std::string(buffer), std::string(24, 'q'));
    plugin.setProgram(6);
    EXPECT_EQ(plugin.programName(), "Init");
}

TEST_F(PolytapTest, ModulatorsActBeforeTheVoicesOfTheirBlock)
{
    host::HostedPlugin& plugin = create();
    plainVoices(plugin);
    route(plugin, 0, 1, 1, 0.5f); // In 1 -> Out 1 at volume 0.5
    // Modulator 1: square wave on voice 1's volume between 0.25 and 0.75, free running; the first half is 0.75.
    plugin.setParameter(modulatorParameter(0, 0), 0.34f);
    plugin.setParameter(modulatorParameter(0, 1), (float)voiceParameter(0, kVolume));
    plugin.setParameter(modulatorParameter(0, 2), 0.8f);
    plugin.setParameter(modulatorParameter(0, 3), 0.25f);
    plugin.setParameter(modulatorParameter(0, 4), 0.75f);
    plugin.setParameter(modulatorParameter(0, 5), 0.0f);
    plugin.setParameter(modulatorParameter(0, 6), 1.0f);
    plugin.state().automationWriting = true;
    plugin.state().events.clear();
    Channels in({1.0f, 0.0f}, 256), out({0.0f, 0.0f}, 256);
    plugin.processReplacing(in.get(), out.get(), 256);
    EXPECT_TRUE(constant(out.data[0], 0.75f));
    EXPECT_EQ(plugin.getParameter(voiceParameter(0, kVolume)), 0.75f);
    ASSERT_EQ(plugin.state().events.size(), 1u);
    EXPECT_EQ(plugin.state().events[0].opcode, audioMasterAutomate);
    EXPECT_EQ(plugin.state().events[0].index, voiceParameter(0, kVolume));
    EXPECT_EQ(plugin.state().events[0].value, 0.75f);
    // The modulated value is part of the current program.
    plugin.setProgram(1);
    plugin.setProgram(0);
    EXPECT_EQ(plugin.getParameter(voiceParameter(0, kVolume)), 0.75f);
}

TEST_F(PolytapTest, ValuesThatAreNoValuesNeitherCrashNorRoute)
{
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3.0f, -0.75f};
    for (float value : hostile) {
        host::HostedPlugin& plugin = create();
        plugin.setProgram(1);
        for (VstInt32 n = 0; n < 241; ++n)
            plugin.setParameter(n, value);
        for (VstInt32 n = 0; n < 241; ++n) {
            plugin.parameterName(n);
            plugin.parameterLabel(n);
            plugin.parameterDisplay(n);
        }
        EXPECT_EQ(plugin.parameterDisplay(0), "      0") << value;
        EXPECT_EQ(plugin.parameterDisplay(10), "      0") << value;
        // No voice is routed: each output is the mix's share of its own input and
        // nothing else, whatever the mix holds.
        const float wetOfNothing = (1.0f - value) * 0.0f;
        const float expected[2] = {wetOfNothing + value * 0.5f, wetOfNothing + value * -0.5f};
        auto blendsOnly = [&](const Channels& out) {
            for (int c = 0; c < 2; ++c)
                for (float sample : out.data[c])
                    if (!(sample == expected[c] || (std::isnan(sample) && std::isnan(expected[c]))))
                        return ::testing::AssertionFailure() << "channel " << c << " has " << sample << ", not "
                                                             << expected[c] << " (mix " << value << ")";
            return ::testing::AssertionSuccess();
        };
        for (bool timeInfo : {true, false}) {
            plugin.state().giveTimeInfo = timeInfo;
            Channels in({0.5f, -0.5f}, 512), out({0.0f, 0.0f}, 512);
            plugin.processReplacing(in.get(), out.get(), 512);
            EXPECT_TRUE(blendsOnly(out)) << "time information " << timeInfo;
        }
        plugin.state().tempo = 0.0;
        plugin.state().giveTimeInfo = true;
        Channels in({0.5f, -0.5f}, 512), out({0.0f, 0.0f}, 512);
        plugin.processReplacing(in.get(), out.get(), 512);
        EXPECT_TRUE(blendsOnly(out)) << "tempo 0";
    }
}

namespace {

// The places of a host with two inputs and two outputs, by the names the editor's menus show.
enum InputPlace { kFromNone, kFromIn1, kFromIn2, kFromOut1, kFromOut2, kFromIntern1, kFromIntern2 };
enum OutputPlace { kToNone, kToOut1, kToOut2, kToIntern1, kToIntern2 };

struct VoiceRoute {
    InputPlace from;
    OutputPlace to;
};

// Where each built-in program sends its voices, and its wet/dry mix.
struct ProgramRouting {
    const char* name;
    float mix;
    VoiceRoute voices[10];
};

const ProgramRouting kProgramRoutings[] = {
    {"Stereo: Cross Delay",
     0.654545f,
     {{kFromIn1, kToOut1}, {kFromIn2, kToIntern1}, {kFromIntern1, kToOut2}}},
    {"Stereo: Weird Synced",
     0.672727f,
     {{kFromIn1, kToOut1},
      {kFromIn2, kToOut2},
      {kFromIn1, kToIntern1},
      {kFromIn2, kToIntern2},
      {kFromIntern1, kToOut1},
      {kFromIntern2, kToOut2},
      {kFromIn1, kToOut2},
      {kFromIn2, kToOut1},
      {kFromOut1, kToOut1},
      {kFromOut2, kToOut2}}},
    {"Stereo: Bounce", 0.563636f, {{kFromIn1, kToOut1}, {kFromIn2, kToOut2}}},
    {"Stereo: Stuck Echos",
     0.6f,
     {{kFromIn1, kToIntern1},
      {kFromIn2, kToIntern2},
      {kFromIntern1, kToOut1},
      {kFromIntern2, kToOut2},
      {kFromOut1, kToIntern1},
      {kFromOut2, kToIntern2},
      {kFromIntern1, kToOut1},
      {kFromIntern2, kToOut2},
      {kFromOut1, kToOut1},
      {kFromOut2, kToOut2}}},
    {"Stereo: Filtered Sync",
     0.4f,
     {{kFromIn1, kToOut1},
      {kFromIn1, kToOut1},
      {kFromIn1, kToOut1},
      {kFromIn2, kToOut2},
      {kFromIn2, kToOut2},
      {kFromIn2, kToOut2}}},
};

constexpr VstInt32 kHeardFrames = 132300; // 3 s: the first echoes and their repeats
constexpr VstInt32 kHostBlock = 512;

// Stereo in, stereo out, block by block as a host runs it.
std::vector<std::vector<float>> render(host::HostedPlugin& plugin, const std::vector<std::vector<float>>& input)
{
    std::vector<std::vector<float>> output(2);
    const VstInt32 total = (VstInt32)input[0].size();
    for (VstInt32 start = 0; start < total; start += kHostBlock) {
        const VstInt32 frames = std::min(kHostBlock, total - start);
        Channels in({0.0f, 0.0f}, frames), out({0.0f, 0.0f}, frames);
        for (int c = 0; c < 2; ++c)
            std::copy(input[c].begin() + start, input[c].begin() + start + frames, in.data[c].begin());
        plugin.processReplacing(in.get(), out.get(), frames);
        for (int c = 0; c < 2; ++c)
            output[c].insert(output[c].end(), out.data[c].begin(), out.data[c].end());
    }
    return output;
}

} // namespace

// Each built-in program in a host with two inputs and two outputs: an impulse into
// each input, every output as the program's routing says. What a voice does with
// what it hears (delay, feedback, filter) is taken from the plug-in with that voice
// alone; where each voice listens and what reaches each output is worked out here.
TEST_F(PolytapTest, EveryProgramSendsItsEchoesWhereItsRoutingSays)
{
    for (int p = 0; p < 5; ++p) {
        const ProgramRouting& program = kProgramRoutings[p];
        host::HostedPlugin& plugin = create();
        plugin.setProgram(p);
        ASSERT_EQ(plugin.programName(), program.name);
        ASSERT_EQ(plugin.getParameter(kMix), program.mix) << program.name;
        float voiceSettings[10][7];
        for (int v = 0; v < 10; ++v)
            for (int k = 0; k < 7; ++k)
                voiceSettings[v][k] = plugin.getParameter(voiceParameter(v, k));

        // Voice v alone, from In 1 to Out 1 with nothing of the dry signal.
        auto voiceAlone = [&](int v, const std::vector<float>& heard) {
            host::HostedPlugin& alone = create();
            alone.setProgram(5);
            for (int k = 0; k < 7; ++k)
                alone.setParameter(voiceParameter(0, k), voiceSettings[v][k]);
            route(alone, 0, kFromIn1, kToOut1, voiceSettings[v][kVolume]);
            return render(alone, {heard, std::vector<float>(heard.size(), 0.0f)})[0];
        };

        for (int input = 0; input < 2; ++input) {
            std::vector<std::vector<float>> impulse(2, std::vector<float>(kHeardFrames, 0.0f));
            impulse[input][0] = 1.0f;
            const std::vector<float> silence(kHeardFrames, 0.0f);
            std::vector<std::vector<float>> sums(2, silence), buses(2, silence);
            for (int v = 0; v < 10; ++v) {
                const VoiceRoute& voice = program.voices[v];
                const std::vector<float>* heard = &silence;
                switch (voice.from) {
                case kFromIn1: heard = &impulse[0]; break;
                case kFromIn2: heard = &impulse[1]; break;
                case kFromOut1: heard = &sums[0]; break;
                case kFromOut2: heard = &sums[1]; break;
                case kFromIntern1: heard = &buses[0]; break;
                case kFromIntern2: heard = &buses[1]; break;
                case kFromNone: break;
                }
                std::vector<float>* destination = nullptr;
                switch (voice.to) {
                case kToOut1: destination = &sums[0]; break;
                case kToOut2: destination = &sums[1]; break;
                case kToIntern1: destination = &buses[0]; break;
                case kToIntern2: destination = &buses[1]; break;
                case kToNone: break;
                }
                if (!destination || std::all_of(heard->begin(), heard->end(), [](float x) { return x == 0.0f; }))
                    continue;
                const std::vector<float> added = voiceAlone(v, *heard);
                for (VstInt32 j = 0; j < kHeardFrames; ++j)
                    (*destination)[j] += added[j];
            }

            const std::vector<std::vector<float>> heard = render(plugin, impulse);
            for (int o = 0; o < 2; ++o) {
                double echoes = 0.0;
                for (VstInt32 j = 0; j < kHeardFrames; ++j) {
                    const float expected = (1.0f - program.mix) * sums[o][j] + program.mix * impulse[o][j];
                    ASSERT_NEAR(heard[o][j], expected, 1e-5f)
                        << program.name << ": impulse into In " << input + 1 << ", Out " << o + 1 << ", sample " << j;
                    echoes += j > 0 ? std::fabs(heard[o][j]) : 0.0;
                }
                // Every stereo program answers an impulse on each side with echoes on that side.
                if (o == input) {
                    EXPECT_GT(echoes, 0.1) << program.name << ": no echoes of In " << input + 1 << " on Out " << o + 1;
                }
            }
            plugin.dispatch(effMainsChanged, 0, 0); // empties the lines for the other input
            plugin.dispatch(effMainsChanged, 0, 1);
        }
    }
}
