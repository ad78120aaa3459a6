// The audio, host and user-interface threads at once (host/hostile) against
// each library of the suite. Meant for the ThreadSanitizer build, where any
// data race is a report; in other builds it still checks that nothing breaks
// and the output stays finite.
#include <gtest/gtest.h>

#include "SuitePlugins.h"
#include "host/hostile/Concurrency.h"
#include "host/loader/PluginHost.h"

namespace {

using stress::SuitePlugin;

constexpr VstInt32 kFrames = 256;
constexpr long kBlocks = 400;
constexpr int kEditorCycles = 20;

class IgnoredCalls : public hostile::Journal {
public:
    void record(const char*) override {}
};

class Concurrency : public ::testing::TestWithParam<SuitePlugin> {
protected:
    void SetUp() override { ASSERT_TRUE(library.load(GetParam().path)) << library.error(); }

    host::PluginLibrary library;
};

TEST_P(Concurrency, AudioHostAndEditorThreadsTogether)
{
    host::HostedPlugin plugin;
    ASSERT_TRUE(plugin.create(library)) << plugin.error();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(kFrames);
    plugin.setProgram(0);
    plugin.resume();

    IgnoredCalls journal;
    const hostile::ConcurrencyResult result =
        hostile::runConcurrently(plugin, stress::EditorParent::instance(), kEditorCycles, kBlocks, journal);

    EXPECT_EQ(result.notFinite, 0) << "samples that are not finite from clean input and values inside 0 ... 1";
    if ((plugin.effect()->flags & effFlagsHasEditor) && stress::EditorParent::instance().window()) {
        EXPECT_GE(result.openings, kEditorCycles);
    }
    const VstIntPtr program = plugin.dispatch(effGetProgram);
    EXPECT_TRUE(program >= 0 && program < (plugin.effect()->numPrograms > 0 ? plugin.effect()->numPrograms : 1));
}

INSTANTIATE_TEST_SUITE_P(Suite, Concurrency, ::testing::ValuesIn(stress::kSuitePlugins), stress::PluginName());

} // namespace
