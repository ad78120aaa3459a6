// What a musician meets on inserting a plug-in of the suite: the names the host
// lists it under, and an instance that plays its first program at once, whose
// parameters a host can save and restore without losing the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SuitePlugins.h"
#include "host/loader/PluginHost.h"

namespace {

using stress::SuitePlugin;

// What a host sees of a fresh instance before it asks anything else.
struct FirstSight {
    const char* effect;
    const char* vendor;
    const char* product;
    VstInt32 uniqueID;
    VstInt32 flags;
    VstInt32 programs, parameters;
    VstInt32 inputs, outputs; // with every pin answered connected
    VstIntPtr category;
    bool receivesTimeInfo; // canDo "receiveVstTimeInfo"
    const char* firstProgram;
};

// In the order of stress::kSuitePlugins.
const FirstSight kFirstSight[] = {
    {"Vandrelizer", "VANDREL", "Vandrelizer", fourCharCode('V', 'n', 'z', 'r'), effFlagsCanReplacing, 8, 3, 2, 2,
     kPlugCategUnknown, false, "Bass to the limits"},
    {"VandrelEQ", "Vandrel Audio, support@vandrel.example", "VandrelEQ", fourCharCode('v', 'E', 'Q', '1'),
     effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing, 5, 12, 2, 2, kPlugCategUnknown, false, "Flat"},
    {"VANDREL Chorus", "VANDREL", "VANDREL Chorus", fourCharCode('V', 'N', 'c', 'h'),
     effFlagsCanMono | effFlagsCanReplacing, 5, 7, 2, 2, kPlugCategUnknown, false, "Default"},
    {"VANDREL Reverb", "VANDREL", "VANDREL Reverb", fourCharCode('V', 'N', 'r', 'v'),
     effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing, 5, 6, 2, 2, kPlugCategUnknown, false, "Default"},
    {"Polytap", "VANDREL", "Polytap", fourCharCode('p', 'y', 't', 'p'), effFlagsHasEditor | effFlagsCanReplacing, 10,
     241, 2, 2, kPlugCategRoomFx, true, "Stereo: Cross Delay"},
};

constexpr VstInt32 kBlock = 512;
constexpr int kBlocks = 40;

class FirstContactTest : public ::testing::TestWithParam<SuitePlugin> {
protected:
    void SetUp() override { ASSERT_TRUE(library.load(GetParam().path)) << library.error(); }

    host::HostedPlugin& create()
    {
        instances.push_back(std::make_unique<host::HostedPlugin>());
        host::HostedPlugin& plugin = *instances.back();
        EXPECT_TRUE(plugin.create(library)) << plugin.error();
        return plugin;
    }

    // A click on the left, then a tone on both sides, as a host plays it; both outputs.
    static std::vector<float> play(host::HostedPlugin& plugin)
    {
        plugin.resume();
        std::vector<float> heard;
        std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            for (VstInt32 j = 0; j < kBlock; ++j) {
                const int frame = b * kBlock + j;
                left[j] = frame == 100 ? 0.9f : (frame > 4000 ? 0.4f * std::sin(0.06f * (float)frame) : 0.0f);
                right[j] = frame > 4000 ? 0.3f * std::sin(0.011f * (float)frame) : 0.0f;
            }
            float* in[] = {left.data(), right.data()};
            float* out[] = {outLeft.data(), outRight.data()};
            plugin.processReplacing(in, out, kBlock);
            heard.insert(heard.end(), outLeft.begin(), outLeft.end());
            heard.insert(heard.end(), outRight.begin(), outRight.end());
        }
        return heard;
    }

    host::PluginLibrary library;
    std::vector<std::unique_ptr<host::HostedPlugin>> instances;
};

int suiteIndex(const SuitePlugin& plugin)
{
    for (size_t i = 0; i < sizeof stress::kSuitePlugins / sizeof stress::kSuitePlugins[0]; ++i)
        if (std::strcmp(stress::kSuitePlugins[i].name, plugin.name) == 0)
            return (int)i;
    return -1;
}

} // namespace

TEST_P(FirstContactTest, HostsListItsNamesCountsAndProgramNames)
{
    const FirstSight& expected = kFirstSight[suiteIndex(GetParam())];
    host::HostedPlugin& plugin = create();
    const AEffect* e = plugin.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, expected.uniqueID);
    EXPECT_EQ(e->flags, expected.flags);
    EXPECT_EQ(e->numPrograms, expected.programs);
    EXPECT_EQ(e->numParams, expected.parameters);
    EXPECT_EQ(e->numInputs, expected.inputs);
    EXPECT_EQ(e->numOutputs, expected.outputs);
    EXPECT_EQ(plugin.dispatch(effGetPlugCategory), expected.category);
    EXPECT_EQ(plugin.dispatch(effGetVstVersion), 2300);
    EXPECT_EQ(plugin.dispatch(effGetVendorVersion), 0);
    EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, (void*)"receiveVstTimeInfo") == 1, expected.receivesTimeInfo);
    EXPECT_EQ(plugin.program(), 0);
    EXPECT_EQ(plugin.programName(), expected.firstProgram);
    EXPECT_EQ(plugin.effectName(), expected.effect);
    EXPECT_EQ(plugin.vendorString(), expected.vendor);
    EXPECT_EQ(plugin.productString(), expected.product);
    // The has-editor flag is set exactly when there is an editor to ask.
    ERect* rect = nullptr;
    EXPECT_EQ((e->flags & effFlagsHasEditor) != 0, plugin.dispatch(effEditGetRect, 0, 0, &rect) == 1);
    // Hosts that use the replacing call only (Ardour lists no other) can use every one.
    EXPECT_TRUE(plugin.canReplace());

    // The indexed query, which some hosts read the names with, gives what the others see
    // by selecting each program, within the room a host guarantees.
    const VstInt32 programs = plugin.effect()->numPrograms;
    for (VstInt32 p = 0; p < programs; ++p) {
        char indexed[64];
        std::memset(indexed, 'x', sizeof indexed);
        ASSERT_EQ(plugin.dispatch(effGetProgramNameIndexed, p, 0, indexed), 1) << p;
        EXPECT_LE(std::strlen(indexed), (size_t)kVstMaxProgNameLen) << p;
        EXPECT_EQ(indexed[kVstMaxProgNameLen + 1], 'x') << p;
        plugin.setProgram(p);
        EXPECT_EQ(std::string(indexed), plugin.programName()) << p;
    }
    char untouched[8] = "keep";
    EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, programs, 0, untouched), 0);
    EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, -1, 0, untouched), 0);
    EXPECT_STREQ(untouched, "keep");
}

// Right after construction the plug-in is in its first program: what it plays, every
// value and text a host reads agree with choosing that program; and a host that saves
// the session at once and restores the values into a new instance hears the same.
TEST_P(FirstContactTest, AFreshInstancePlaysItsFirstProgramAndSurvivesASaveAndReload)
{
    host::HostedPlugin& fresh = create();
    host::HostedPlugin& chosen = create();
    host::HostedPlugin& restored = create();
    chosen.setProgram(0);
    EXPECT_EQ(fresh.program(), 0);
    const VstInt32 parameters = fresh.effect()->numParams;
    for (VstInt32 i = 0; i < parameters; ++i) {
        EXPECT_EQ(fresh.getParameter(i), chosen.getParameter(i)) << "parameter " << i;
        EXPECT_EQ(fresh.parameterDisplay(i), chosen.parameterDisplay(i)) << "parameter " << i;
    }
    // What a host that stores parameters (and no chunks) does on reload.
    restored.setProgram(3); // somewhere else first: the values alone must bring the sound back
    for (VstInt32 i = 0; i < parameters; ++i)
        restored.setParameter(i, fresh.getParameter(i));

    const std::vector<float> heard = play(fresh);
    EXPECT_EQ(heard, play(chosen));
    EXPECT_EQ(heard, play(restored));
    double energy = 0.0;
    for (float sample : heard)
        energy += (double)sample * sample;
    EXPECT_GT(energy, 1.0) << "a fresh instance is silent";
}

INSTANTIATE_TEST_SUITE_P(Suite, FirstContactTest, ::testing::ValuesIn(stress::kSuitePlugins), stress::PluginName());
