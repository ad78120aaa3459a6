// Polytap's editor as a host meets it: the library loaded through its entry
// function with two inputs and two outputs connected, the editor opened in a
// window of the test's in a private X server, dragged through XTest from a
// second thread (the kit's drag loops run inside an idle call), and its
// picture read back from the screen and compared with one composed from the
// artwork and the plug-in's own values and display texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/loader/PluginHost.h"
#include "platform/HostInput.h"
#include "platform/tests/EditorTestSupport.h"
#include "platform/tests/XServer.h"
#include "polytap/tests/PolytapTestSupport.h"
#include "shell/kit/DrawContext.h"

namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 380;
constexpr VstInt32 kFrames = 512;
using namespace polytap_test;

const char kHostClass[] = "polytapEditorTestHost";

platform::Surface artwork(const char* name)
{
    platform::Surface picture;
    EXPECT_TRUE(loadArtwork(name, picture)) << name;
    return picture;
}

host::HostState channels(int count)
{
    host::HostState state;
    state.connectedInputs = count;
    state.connectedOutputs = count;
    return state;
}

host::HostState stereo() { return channels(2); }

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// The menus' rows: Arial 9's line and two pixels; a one-pixel border round the list.
constexpr int kMenuRow = 12;

// The places of the routing menus with two inputs and two outputs, by route number.
const char* const kInputPlaces[] = {"***", "In 1", "In 2", "Out 1", "Out 2", "Intern 1", "Intern 2", "Intern 3", "Intern 4"};
const char* const kOutputPlaces[] = {"***", "Out 1", "Out 2", "Intern 1", "Intern 2", "Intern 3", "Intern 4"};

struct HostWindow : TestHostWindow {
    HostWindow(int x, int y) : TestHostWindow(kHostClass, x, y, kWidth, kHeight) {}
};

} // namespace

class PolytapEditorX11Test : public ::testing::Test {
protected:
    explicit PolytapEditorX11Test(const host::HostState& state = stereo()) : plugin(state) {}
    // Once for every suite of this fixture (TwentyChannels is one too): the server is shared.
    static void SetUpTestSuite()
    {
        if (!serverRunning)
            serverRunning = server.start(kScreenWidth, kScreenHeight);
    }

    void SetUp() override
    {
        ASSERT_TRUE(library.load(POLYTAP_PATH)) << library.error();
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
        plugin.open();
        plugin.setSampleRate(44100.0f);
        plugin.setBlockSize(kFrames);
        plugin.resume();
        if (!serverRunning)
            GTEST_SKIP() << "Xvfb is not available";
        ASSERT_TRUE(injector.available());
        ASSERT_TRUE(platform::registerWindowClass(kHostClass, platform::defaultProcedure, nullptr));
        registered = true;
        window = std::make_unique<HostWindow>(100, 100);
    }

    void TearDown() override
    {
        if (serverRunning)
            injector.button(platform::MouseButton::kLeft, false);
        plugin.dispatch(effEditClose);
        window.reset();
        platform::pumpEvents();
        if (registered)
            platform::unregisterWindowClass(kHostClass, nullptr);
    }

    bool openEditor()
    {
        const bool opened = plugin.dispatch(effEditOpen, 0, 0, window->native()) == 1;
        idle();
        return opened;
    }

    // What a host does between events: idle calls and its own messages.
    void idle(int milliseconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            plugin.dispatch(effEditIdle);
            platform::dispatchThreadMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        } while (std::chrono::steady_clock::now() < end);
    }

    platform::Surface picture()
    {
        idle();
        platform::Surface s;
        EXPECT_TRUE(platform::readWindowPixels(window->window, s));
        return s;
    }

    // The user's hand on a thread of its own, in window coordinates, while
    // this thread idles the editor.
    void drag(int x1, int y1, int x2, int y2)
    {
        ASSERT_TRUE(platform::clientToScreen(window->window, x1, y1));
        ASSERT_TRUE(platform::clientToScreen(window->window, x2, y2));
        std::atomic<bool> done(false);
        std::thread hand([&] {
            auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
            platform::InputInjector own;
            own.moveTo(x1, y1);
            pause(60);
            own.button(platform::MouseButton::kLeft, true);
            pause(80);
            for (int i = 1; i <= 10; ++i) {
                own.moveTo(x1 + (x2 - x1) * i / 10, y1 + (y2 - y1) * i / 10);
                pause(30);
            }
            pause(60);
            own.button(platform::MouseButton::kLeft, false);
            pause(30);
            done = true;
        });
        while (!done)
            idle(10);
        hand.join();
        idle();
    }

    int route(VstInt32 number) { return std::atoi(plugin.parameterDisplay(number).c_str()); }

    // The one pop-up on the screen, once a click has opened it.
    platform::IntRect shownPopup()
    {
        std::vector<platform::IntRect> shown;
        for (int tries = 0; tries < 50 && shown.size() != 1; ++tries) {
            idle(10);
            shown = platform::shownPopups();
        }
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? platform::IntRect() : shown[0];
    }

    // Clicks the middle of an entry of a list of `entries` on the screen at
    // `list`, entries running down its rows and on in its columns.
    void clickEntry(const platform::IntRect& list, int entries, int index)
    {
        const int rows = (list.height() - 2) / kMenuRow, columns = (entries + rows - 1) / rows;
        const int columnWidth = (list.width() - 2) / columns;
        int x = list.left + 1 + (index / rows) * columnWidth + columnWidth / 2;
        int y = list.top + 1 + (index % rows) * kMenuRow + kMenuRow / 2;
        int left = 0, top = 0;
        ASSERT_TRUE(platform::clientToScreen(window->window, left, top));
        drag(x - left, y - top, x - left, y - top);
    }

    // The whole editor for the plug-in's current values.
    platform::Surface expectedPicture()
    {
        platform::Surface face = artwork("polytap/artwork/background.bmp");
        const platform::Surface column = artwork("polytap/artwork/column.bmp"),
                                strip = artwork("shell/artwork/knob-strip.bmp"),
                                sync = artwork("polytap/artwork/sync-button.bmp"),
                                pad = artwork("polytap/artwork/pad.bmp"),
                                handle = artwork("polytap/artwork/pad-handle.bmp"),
                                slider = artwork("polytap/artwork/slider.bmp"),
                                sliderHandle = artwork("polytap/artwork/slider-handle.bmp");
        CDrawContext context(nullptr, &face);
        // The context leaves its clip on the surface: copies reset it.
        auto copy = [&](const platform::Surface& from, const platform::IntRect& part, int x, int y) {
            face.resetClip();
            face.blit(from, part, x, y);
        };
        context.setFont(kNormalFontVerySmall);
        auto text = [&](const CRect& at, const std::string& content, const CColor& ink) {
            context.setFontColor(ink);
            context.drawString(content.c_str(), at, false, kCenterText);
        };
        auto plate = [&](const CRect& at, const CColor& back) {
            context.setFillColor(back);
            context.fillRect(at);
        };
        auto menu = [&](const CRect& at, const std::string& content) {
            plate(at, {104, 128, 156, 255});
            CRect shadow = at;
            text(shadow.offset(1, 1), content, kBlackCColor);
            text(at, content, kWhiteCColor);
        };
        auto field = [&](const CRect& at, const std::string& content) {
            plate(at, kWhiteCColor);
            text(at, content, kBlackCColor);
        };
        auto knob = [&](int left, int top, float value) {
            const int frame = (int)(std::min(1.0f, std::max(0.0f, value)) * 150.0f + 0.5f);
            copy(strip, platform::IntRect(0, 36 * frame, 36, 36 * frame + 36), left, top);
        };
        auto twoPlaces = [](float value) {
            char number[16];
            std::snprintf(number, sizeof number, "%.2f", (double)value);
            return std::string(number);
        };
        for (int i = 0; i < 10; ++i) {
            const int left = 54 * i;
            const VstInt32 v = voiceParameter(i, kDelay);
            copy(column, platform::IntRect(0, 0, 54, 362), left, 0);
            text(CRect(left, 0, left + 54, 12), std::to_string(i + 1), kWhiteCColor);
            const int half = plugin.getParameter(v + kSync) == 0.0f ? 0 : 12;
            copy(sync, platform::IntRect(0, half, 46, half + 12), left + 4, 51);
            menu(CRect(left + 15, 15, left + 52, 28), kInputPlaces[route(i)]);
            menu(CRect(left, 347, left + 37, 360), kOutputPlaces[route(10 + i)]);
            knob(left + 9, 75, plugin.getParameter(v));
            knob(left + 9, 139, plugin.getParameter(v + kFeedback));
            knob(left + 9, 203, plugin.getParameter(v + kVolume));
            field(CRect(left + 7, 114, left + 46, 125), plugin.parameterDisplay(v));
            field(CRect(left + 7, 178, left + 46, 189), twoPlaces(plugin.getParameter(v + kFeedback)));
            field(CRect(left + 7, 242, left + 46, 253), twoPlaces(plugin.getParameter(v + kVolume)));
            menu(CRect(left + 4, 278, left + 50, 292), plugin.parameterDisplay(v + kFilterType));
            copy(pad, platform::IntRect(0, 0, 45, 44), left + 5, 295);
            const int hx = left + 5 + (int)(plugin.getParameter(v + kCutoff) * 40.0f);
            const int hy = 295 + (int)(plugin.getParameter(v + kResonance) * 39.0f);
            face.resetClip();
            face.blitTransparent(handle, platform::IntRect(0, 0, 5, 5), hx, hy, platform::rgb(255, 0, 0));
        }
        copy(slider, platform::IntRect(0, 0, 57, 13), 476, 366);
        const int handleLeft = 476 + (int)((1.0f - plugin.getParameter(20)) * 55.0f + 0.5f);
        copy(sliderHandle, platform::IntRect(0, 0, 2, 13), handleLeft, 366);
        return face;
    }

    static TestXServer server;
    static bool serverRunning;
    host::PluginLibrary library;
    host::HostedPlugin plugin;
    platform::InputInjector injector;
    bool registered = false;
    std::unique_ptr<HostWindow> window;
};

TestXServer PolytapEditorX11Test::server;
bool PolytapEditorX11Test::serverRunning = false;

// A fresh plug-in is in its first program: an editor opened at once shows it, as
// after choosing it while open.
TEST_F(PolytapEditorX11Test, TheFirstProgramShowsFromTheStartAndWhenChosenWhileOpen)
{
    ASSERT_TRUE(openEditor());
    const platform::Surface chosenBefore = picture();
    EXPECT_TRUE(samePicture(chosenBefore, expectedPicture()));
    // The picture is the program's: voice 1 synced on "1/4", In 1 to Out 1.
    EXPECT_EQ(plugin.parameterDisplay(voiceParameter(0, kDelay)), "1/4");
    EXPECT_EQ(route(0), 1);
    EXPECT_EQ(route(10), 1);

    plugin.setProgram(4); // while open: every control moves
    EXPECT_TRUE(samePicture(picture(), expectedPicture()));
    plugin.setProgram(0);
    EXPECT_TRUE(samePicture(picture(), chosenBefore));
    EXPECT_TRUE(plugin.state().events.empty());
}

TEST_F(PolytapEditorX11Test, APadDragSetsCutoffAndResonanceAndTellsTheHostOfBoth)
{
    plugin.setProgram(0);
    ASSERT_TRUE(openEditor());
    // The pad of the third voice: from its top-left corner 20 right and 26 down.
    drag(108 + 5, 295, 108 + 25, 321);
    const VstInt32 cutoff = voiceParameter(2, kCutoff), resonance = voiceParameter(2, kResonance);
    EXPECT_EQ(plugin.getParameter(cutoff), 0.5f);
    EXPECT_FLOAT_EQ(plugin.getParameter(resonance), 26.0f / 39.0f);
    const std::vector<host::HostState::Event>& events = plugin.state().events;
    ASSERT_EQ(events.size(), 4u);
    const VstInt32 opcodes[] = {audioMasterBeginEdit, audioMasterBeginEdit, audioMasterEndEdit, audioMasterEndEdit};
    const VstInt32 indices[] = {cutoff, resonance, cutoff, resonance};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].opcode, opcodes[i]) << i;
        EXPECT_EQ(events[i].index, indices[i]) << i;
    }
    EXPECT_TRUE(samePicture(picture(), expectedPicture()));
}

TEST_F(PolytapEditorX11Test, ModulatorsOnTheAudioThreadWhileTheEditorOpensAndClosesAgainAndAgain)
{
    plugin.setProgram(0);
    // Fast sines on voice 1's delay, cutoff and output menu and on the mix.
    const VstInt32 targets[] = {voiceParameter(0, kDelay), voiceParameter(0, kCutoff), 10, 20};
    for (int m = 0; m < 4; ++m) {
        plugin.setParameter(modulatorParameter(m, 0), 0.0f);              // sine
        plugin.setParameter(modulatorParameter(m, 1), (float)targets[m]); // target
        plugin.setParameter(modulatorParameter(m, 2), 0.01f + 0.003f * (float)m);
        plugin.setParameter(modulatorParameter(m, 3), 0.0f);
        plugin.setParameter(modulatorParameter(m, 4), 1.0f);
        plugin.setParameter(modulatorParameter(m, 5), 0.0f); // free running
        plugin.setParameter(modulatorParameter(m, 6), 1.0f); // on
    }
    std::atomic<bool> running(false);
    std::atomic<long> blocks(0);
    auto startAudio = [&] {
        running = true;
        return std::thread([&] {
            std::vector<float> inL(kFrames, 0.25f), inR(kFrames, -0.25f), outL(kFrames), outR(kFrames);
            float* inputs[2] = {inL.data(), inR.data()};
            float* outputs[2] = {outL.data(), outR.data()};
            while (running) {
                plugin.processReplacing(inputs, outputs, kFrames);
                ++blocks;
            }
        });
    };
    std::thread audio = startAudio();
    std::vector<float> delays;
    for (int round = 0; round < 25; ++round) {
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window->native()), 1) << round;
        idle(round % 5 == 0 ? 40 : 8);
        plugin.dispatch(effEditClose);
        delays.push_back(plugin.getParameter(targets[0]));
        idle(2);
    }
    ASSERT_TRUE(openEditor());
    running = false;
    audio.join();
    EXPECT_GT(blocks.load(), 100);
    std::sort(delays.begin(), delays.end());
    EXPECT_GT(delays.back() - delays.front(), 0.3f) << "the modulator ran";

    // Open, with idle calls back to back so that changes keep arriving while
    // controls draw; each time the audio stops, every control shows the
    // values as they are.
    for (int round = 0; round < 6; ++round) {
        audio = startAudio();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < end) {
            plugin.dispatch(effEditIdle);
            platform::dispatchThreadMessages();
        }
        running = false;
        audio.join();
        EXPECT_TRUE(samePicture(picture(), expectedPicture())) << "round " << round;
    }
    EXPECT_TRUE(plugin.state().events.empty());
}

// Twenty inputs and outputs: 45 places in each input menu, 25 in each output
// menu, more than an editor-sized list could show.
class TwentyChannels : public PolytapEditorX11Test {
protected:
    TwentyChannels() : PolytapEditorX11Test(channels(20)) {}
};

TEST_F(TwentyChannels, AClickReachesTheLastEntryOfAnInputMenuAndRoutesTheVoiceThere)
{
    plugin.setProgram(0);
    ASSERT_TRUE(openEditor());
    for (int voice : {0, 9}) {
        const int left = 54 * voice;
        drag(left + 33, 21, left + 33, 21); // the input menu
        const platform::IntRect list = shownPopup();
        // On the screen whole, reaching past the editor's window.
        EXPECT_GE(list.top, 0);
        EXPECT_LE(list.bottom, kScreenHeight);
        EXPECT_GE(list.left, 0);
        EXPECT_LE(list.right, kScreenWidth);
        EXPECT_GT(list.height(), kHeight);
        clickEntry(list, 45, 44);
        EXPECT_TRUE(platform::shownPopups().empty()) << "a choice closes the list";
        EXPECT_EQ(route(voice), 44) << voice;
        EXPECT_EQ(plugin.getParameter(voice), 1.0f); // the last place: Intern 4
    }
    EXPECT_TRUE(plugin.state().events.empty()) << "menus send no automation";
}

TEST_F(TwentyChannels, AMenuNearTheScreensBottomEdgeOpensAboveAndStaysOnTheScreen)
{
    window = std::make_unique<HostWindow>(200, kScreenHeight - kHeight); // the editor's bottom on the screen's
    plugin.setProgram(0);
    ASSERT_TRUE(openEditor());
    const int voice = 4, left = 54 * voice;
    drag(left + 18, 353, left + 18, 353); // the output menu, 20 pixels from the screen's bottom
    const platform::IntRect list = shownPopup();
    int menuTop = 347, menuLeft = left;
    ASSERT_TRUE(platform::clientToScreen(window->window, menuLeft, menuTop));
    EXPECT_EQ(list.bottom, menuTop) << "above the menu";
    EXPECT_EQ(list.left, menuLeft);
    EXPECT_GE(list.top, 0);
    EXPECT_EQ(list.height(), 25 * kMenuRow + 2) << "one column";
    for (int entry : {24, 3}) {
        if (entry != 24) {
            drag(left + 18, 353, left + 18, 353);
            shownPopup();
        }
        clickEntry(list, 25, entry);
        EXPECT_EQ(route(10 + voice), entry);
    }
}
