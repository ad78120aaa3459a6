// The three kinds of caller a plug-in meets, at once: an audio thread
// processing blocks, a host thread setting parameters, switching programs and
// reading texts, and the user-interface thread opening, idling and closing the
// editor; and editors on several user-interface threads, as hosts that give
// each plug-in window a thread of its own run them. Meant for the
// ThreadSanitizer build, where any data race is a report; in other builds it
// still checks that nothing breaks and the output stays finite.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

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
constexpr int kThreadedEditorCycles = 40;

class Concurrency : public ::testing::TestWithParam<SuitePlugin> {
protected:
    void SetUp() override { ASSERT_TRUE(library.load(GetParam().path)) << library.error(); }

    host::PluginLibrary library;
};

class IgnoredCalls : public hostile::Journal {
public:
    void record(const char*) override {}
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

class EditorThreads : public Concurrency {
protected:
    void SetUp() override
    {
        if (!stress::EditorParent::instance().window())
            GTEST_SKIP() << "no X server for the editors";
        Concurrency::SetUp();
    }
};

// Two instances of one library, each editor opened, idled and closed on a
// thread of its own: each thread's windows get their events and paints on
// that thread only, while the other thread makes and destroys its own.
TEST_P(EditorThreads, TwoInstancesOnTwoThreads)
{
    const stress::EditorThreadsRun run = stress::runEditorThreads(library, library, kThreadedEditorCycles);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.openings[0], kThreadedEditorCycles);
    EXPECT_EQ(run.openings[1], kThreadedEditorCycles);
}

// Both editors of two instances open at once on one thread, which pumps both.
TEST_P(EditorThreads, TwoInstancesOnOneThread)
{
    host::HostedPlugin first, second;
    ASSERT_TRUE(first.create(library)) << first.error();
    ASSERT_TRUE(second.create(library)) << second.error();
    stress::ParentWindow parent;
    ASSERT_NE(parent.window(), nullptr);
    host::HostedPlugin* const plugins[] = {&first, &second};
    EXPECT_EQ(stress::cycleEditors(plugins, 2, parent, kEditorCycles, 3u), 2 * kEditorCycles);
}

std::atomic<int> hostErrors{0};

int countHostError(Display*, XErrorEvent*)
{
    ++hostErrors;
    return 0;
}

// Editors of two libraries, each on its own thread: the libraries share
// nothing but the process's one X error handler, over which each puts its
// own. Afterwards, with one of them unloaded, an error of the host's own
// still reaches the host's handler, once: neither dropped nor sent round in
// a loop nor into a library that is gone.
TEST_P(EditorThreads, AnotherLibraryOnAnotherThread)
{
    const SuitePlugin& other = stress::kEditorPlugins[0].path == GetParam().path ? stress::kEditorPlugins[1]
                                                                                : stress::kEditorPlugins[0];
    hostErrors = 0;
    XSetErrorHandler(countHostError);
    {
        host::PluginLibrary otherLibrary;
        ASSERT_TRUE(otherLibrary.load(other.path)) << otherLibrary.error();
        const stress::EditorThreadsRun run = stress::runEditorThreads(library, otherLibrary, kThreadedEditorCycles);
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.openings[0], kThreadedEditorCycles);
        EXPECT_EQ(run.openings[1], kThreadedEditorCycles);
    }
    Display* own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    XMapWindow(own, (Window)0x1fffffff); // no such window
    XSync(own, False);
    XCloseDisplay(own);
    EXPECT_EQ(hostErrors.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Suite, EditorThreads, ::testing::ValuesIn(stress::kEditorPlugins), stress::PluginName());

} // namespace
