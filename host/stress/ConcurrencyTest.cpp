// The audio, host and user-interface threads at once (host/hostile) against
// each library of the suite. Meant for the ThreadSanitizer build, where any
// data race is a report; in other builds it still checks that nothing breaks
// and the output stays finite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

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

// A host that stops the stream, changes the sample rate and (Polytap) the speaker
// arrangement while its audio thread goes on processing: hosts should only do
// this while suspended, but a plug-in must not crash or read freed memory when one
// does not (under the sanitizers: no report either).
TEST_P(Concurrency, HostCallsThatShouldWaitForASuspendRaceTheAudioThread)
{
    host::HostedPlugin plugin;
    ASSERT_TRUE(plugin.create(library)) << plugin.error();
    plugin.setBlockSize(kFrames);
    plugin.setProgram(0);
    plugin.resume();

    std::atomic<bool> stop{false};
    std::atomic<long> notFinite{0};
    std::atomic<long> blocks{0};
    std::thread audio(hostile::processUntilStopped, std::ref(plugin), std::ref(stop), std::ref(notFinite),
                      std::ref(blocks));

    // Host-owned arrangements with room for any count.
    std::vector<std::vector<unsigned char>> arrangements;
    for (int channels : {1, 2, 8, 20, 24}) {
        const size_t speakers = channels > 8 ? (size_t)channels : 8;
        arrangements.emplace_back(offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties));
        auto* arrangement = reinterpret_cast<VstSpeakerArrangement*>(arrangements.back().data());
        arrangement->type = kSpeakerArrUserDefined;
        arrangement->numChannels = channels;
    }
    const float rates[] = {48000.0f, 96000.0f, 192000.0f, 22050.0f, 768000.0f, 44100.0f};
    for (int round = 0; round < 60 || blocks.load() < kBlocks; ++round) {
        plugin.suspend();
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rates[round % 6]);
        auto* in = reinterpret_cast<VstSpeakerArrangement*>(arrangements[(size_t)round % 5].data());
        auto* out = reinterpret_cast<VstSpeakerArrangement*>(arrangements[(size_t)(round / 5) % 5].data());
        plugin.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in), out);
        plugin.resume();
        if (round % 7 == 0)
            plugin.setProgram(round % (plugin.effect()->numPrograms > 0 ? plugin.effect()->numPrograms : 1));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    audio.join();
    EXPECT_EQ(notFinite.load(), 0) << "samples that are not finite from clean input";
}

INSTANTIATE_TEST_SUITE_P(Suite, Concurrency, ::testing::ValuesIn(stress::kSuitePlugins), stress::PluginName());

} // namespace
