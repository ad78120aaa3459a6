// A plug-in on EffectBase as a host sees it: loaded through its entry function.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/loader/PluginHost.h"

namespace {

// Loads the probe library and creates one plug-in for each test. Members are destroyed in reverse
// order, so the plug-in goes while its library is still loaded; keep library declared first.
class FrameworkHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // plugin without checking it.
        ASSERT_TRUE(library.load(FRAMEWORK_PROBE_PATH)) << library.error();
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
    }
    host::PluginLibrary library;
    host::HostedPlugin plugin;
};

} // namespace

TEST_F(FrameworkHostTest, DescriptorAndIdentity)
{
    AEffect* e = plugin.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->uniqueID, fourCharCode('P', 'r', 'b', '1'));
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(plugin.effectName(), "Probe Product");
    EXPECT_EQ(plugin.productString(), "Probe Product");
    EXPECT_EQ(plugin.vendorString(), "Probe Works");
    // Index 2 is the last of the three parameters and 3 the first beyond them.
    EXPECT_EQ(plugin.dispatch(effCanBeAutomated, 2), 1);
    EXPECT_EQ(plugin.dispatch(effCanBeAutomated, 3), 0);
}

TEST_F(FrameworkHostTest, ParametersAndPrograms)
{
    plugin.open();
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    EXPECT_EQ(plugin.parameterName(0), "Gain");
    EXPECT_EQ(plugin.parameterLabel(0), "%");
    EXPECT_EQ(plugin.getParameter(0), 0.0f); // no program applied yet

    plugin.setProgram(1);
    EXPECT_EQ(plugin.programName(), "Second");
    EXPECT_FLOAT_EQ(plugin.getParameter(1), 0.9f);
    EXPECT_EQ(plugin.parameterDisplay(1), "27.000000");

    // The edit goes into the current program, so leaving program 1 and coming back shows 0.5 of
    // 30, which is 15, and not the original 27.
    plugin.setParameter(1, 0.5f);
    plugin.setProgram(0);
    plugin.setProgram(1); // program 1 kept the edit
    EXPECT_EQ(plugin.parameterDisplay(1), "15.000000");

    std::string name(400, 'z');
    plugin.dispatch(effSetProgramName, 0, 0, &name[0]);
    EXPECT_EQ(plugin.programName(), std::string(24, 'z'));
    plugin.suspend();
}

TEST_F(FrameworkHostTest, HostTextsSetParameters)
{
    plugin.setProgram(2);
    char text[] = "7.5";
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 1, 0, text), 1);
    EXPECT_EQ(plugin.parameterDisplay(1), "7.500000");
    // 7.5 in a range of 0 to 30 is 0.25 on the host's scale.
    EXPECT_FLOAT_EQ(plugin.getParameter(1), 0.25f);
    plugin.setProgram(0);
    plugin.setProgram(2); // the parsed value was stored in program 2
    EXPECT_FLOAT_EQ(plugin.getParameter(1), 0.25f);

    // A null text still answers 1 for a valid index, while an index past the table answers 0 even
    // with a good text.
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 1, 0, nullptr), 1);
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 5, 0, text), 0);
    // However the 2000 digits are read, gain has to end at its maximum.
    std::string flood(2000, '1');
    EXPECT_EQ(plugin.dispatch(effString2Parameter, 0, 0, &flood[0]), 1);
    EXPECT_EQ(plugin.getParameter(0), 1.0f);
}
