// Hostile and careless hosts (host/hostile) against each library of the suite
// loaded through its entry point. A fault shows as a sanitizer report, as a
// broken invariant checked after every call, or as a plug-in that what a host
// does to reset it (program, parameters, suspend and resume) cannot bring back
// to finite output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SuitePlugins.h"
#include "host/hostile/Guarded.h"
#include "host/hostile/HostileSequence.h"
#include "host/loader/PluginHost.h"

#if defined(HOSTILE_ADDRESS_SANITIZER)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using stress::SuitePlugin;

// What the sequence is doing, printed when a sanitizer stops the process.
char currentCall[192] = "no call yet";

class CurrentCall : public hostile::Journal {
public:
    void record(const char* call) override { std::snprintf(currentCall, sizeof currentCall, "%s", call); }
};

#if defined(HOSTILE_ADDRESS_SANITIZER)
void printCurrentCall()
{
    std::fprintf(stderr, "stress: the report came during %s\n", currentCall);
}
#endif

class HostileHost : public ::testing::TestWithParam<SuitePlugin> {
protected:
    void SetUp() override
    {
#if defined(HOSTILE_ADDRESS_SANITIZER)
        __sanitizer_set_death_callback(printCurrentCall);
#endif
        ASSERT_TRUE(library.load(GetParam().path)) << library.error();
        host::HostedPlugin fresh;
        ASSERT_TRUE(fresh.create(library)) << fresh.error();
        programValues = hostile::programValues(fresh);
    }

    host::PluginLibrary library;
    std::vector<std::vector<float>> programValues; // of each built-in program
};

TEST_P(HostileHost, SurvivesRandomSequencesAndRecovers)
{
    hostile::Totals totals;
    CurrentCall journal;
    for (int s = 0; s < hostile::kSequences; ++s) {
        const uint32_t seed = hostile::sequenceSeed(hostile::kFirstSeed, s);
        host::HostedPlugin plugin(hostile::sequenceState(s));
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
        if (s % 2 == 0)
            plugin.open();
        const std::vector<std::string> faults = hostile::runSequence(
            plugin, seed, hostile::kCallsPerSequence, totals, journal, stress::EditorParent::instance());
        for (const std::string& fault : faults)
            ADD_FAILURE() << fault;
        ASSERT_TRUE(faults.empty());
        const VstInt32 programs = plugin.effect()->numPrograms;
        const std::string recovery =
            hostile::recover(plugin, seed, s % (programs > 0 ? programs : 1), programValues, journal);
        ASSERT_EQ(recovery, "");
        ++totals.sequences;
        // Closed with whatever is still open, the editor included.
    }
    std::printf("%s: %ld sequences, %ld calls, %ld blocks of %lld frames in all, %ld editor openings\n",
                GetParam().name, totals.sequences, totals.calls, totals.blocks, totals.frames, totals.editorsOpened);
}

INSTANTIATE_TEST_SUITE_P(Suite, HostileHost, ::testing::ValuesIn(stress::kSuitePlugins), stress::PluginName());

} // namespace
