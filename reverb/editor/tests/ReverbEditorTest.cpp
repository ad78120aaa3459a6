// The reverb's editor as a host meets it: the library loaded through its
// entry function, the editor opened inside a window of the test's in a
// private X server, idled, clicked and dragged through XTest, and its picture
// read back from the screen and compared with one composed from the artwork.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/loader/PluginHost.h"
#include "platform/Fonts.h"
#include "platform/HostInput.h"
#include "platform/tests/EditorTestSupport.h"
#include "platform/tests/XServer.h"

namespace {

constexpr int kWidth = 232;
constexpr int kHeight = 144;
enum Param { kFreeze, kRoomSize, kDamping, kWidthParam, kWet, kDry };

const float kThird = 1.0f / 3.0f;

// The face as laid out: knobs with their fields, and the freeze switch.
struct KnobPlace {
    Param parameter;
    int left, top;            // knob, 36 x 36
    int fieldLeft, fieldBottom; // text baseline
};
const KnobPlace kKnobs[] = {
    {kRoomSize, 7, 8, 47, 38}, {kDamping, 7, 48, 47, 78}, {kWidthParam, 7, 88, 47, 118},
    {kDry, 117, 48, 157, 78},  {kWet, 117, 88, 157, 118},
};
constexpr int kSwitchLeft = 132, kSwitchTop = 16;

// What the editor must show for these normalised values and field texts
// (room size, damping, width, dry, wet).
platform::Surface expectedFace(const float (&values)[6], const std::vector<std::string>& texts)
{
    platform::Surface face, knobs, toggle;
    EXPECT_TRUE(loadArtwork("reverb/artwork/background.bmp", face));
    EXPECT_TRUE(loadArtwork("shell/artwork/knob-strip.bmp", knobs));
    EXPECT_TRUE(loadArtwork("shell/artwork/switch.bmp", toggle));
    const platform::Font& font = platform::findFont("DejaVu Sans", 11);
    for (size_t i = 0; i < std::size(kKnobs); ++i) {
        const KnobPlace& k = kKnobs[i];
        const int frame = (int)(148.0f * values[k.parameter] + 0.5f);
        face.blit(knobs, platform::IntRect(0, frame * 36, 36, frame * 36 + 36), k.left, k.top);
        face.drawText(font, k.fieldLeft, k.fieldBottom, texts[i].c_str(), platform::rgb(0, 0, 0));
    }
    const int on = values[kFreeze] >= 0.5f ? 1 : 0;
    face.blit(toggle, platform::IntRect(0, on * 14, 14, on * 14 + 14), kSwitchLeft, kSwitchTop);
    return face;
}

constexpr size_t kFrames = 3000;

struct Stereo {
    std::vector<float> left, right;
    bool operator==(const Stereo& o) const { return left == o.left && right == o.right; }
};

Stereo render(host::HostedPlugin& plugin)
{
    Stereo in{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    uint32_t seed = 7;
    for (size_t i = 0; i < kFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        in.left[i] = (float)(seed >> 8) / 8388608.0f - 1.0f;
        in.right[i] = -in.left[i] * 0.5f;
    }
    Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    plugin.suspend();
    plugin.resume();
    plugin.processReplacing(inputs, outputs, (VstInt32)kFrames);
    return out;
}

const char kHostClass[] = "reverbEditorTestHost";

// A host window with the editor's size at a place on the screen.
struct HostWindow : TestHostWindow {
    HostWindow(int x, int y) : TestHostWindow(kHostClass, x, y, kWidth, kHeight) {}
};

class ReverbEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { serverRunning = server.start(800, 600); }

    void SetUp() override
    {
        ASSERT_TRUE(library->load(REVERB_PATH)) << library->error();
        ASSERT_TRUE(plugin.create(*library)) << plugin.error();
        prepare(plugin);
        if (!serverRunning)
            return;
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

    static void prepare(host::HostedPlugin& p)
    {
        p.open();
        p.setSampleRate(44100.0f);
        p.setBlockSize((VstInt32)kFrames);
        p.dispatch(effSetEditKnobMode, 0, 0); // knob mode is library-wide: start each test circular
    }

    bool needsServer()
    {
        if (!serverRunning)
            ADD_FAILURE() << "Xvfb is not available";
        return serverRunning;
    }

    bool openEditor(host::HostedPlugin& p, HostWindow& w)
    {
        const bool opened = p.dispatch(effEditOpen, 0, 0, w.native()) == 1;
        idle({&p});
        return opened;
    }

    // What a host does between events: idle calls and its own messages.
    void idle(std::initializer_list<host::HostedPlugin*> plugins, int milliseconds = 60)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            for (host::HostedPlugin* p : plugins)
                p->dispatch(effEditIdle);
            platform::dispatchThreadMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        } while (std::chrono::steady_clock::now() < end);
    }
    void idle(int milliseconds = 60) { idle({&plugin}, milliseconds); }

    platform::Surface picture(HostWindow& w)
    {
        idle();
        platform::Surface s;
        EXPECT_TRUE(platform::readWindowPixels(w.window, s));
        return s;
    }
    platform::Surface picture() { return picture(*window); }

    void pointAt(HostWindow& w, int x, int y, std::initializer_list<host::HostedPlugin*> idled)
    {
        ASSERT_TRUE(platform::clientToScreen(w.window, x, y));
        injector.moveTo(x, y);
        idle(idled, 40);
    }
    void button(bool down, std::initializer_list<host::HostedPlugin*> idled)
    {
        injector.button(platform::MouseButton::kLeft, down);
        idle(idled, 40);
    }
    void click(int x, int y, host::HostedPlugin* p = nullptr)
    {
        host::HostedPlugin* idled = p ? p : &plugin;
        pointAt(*window, x, y, {idled});
        button(true, {idled});
        button(false, {idled});
    }
    void drag(int x1, int y1, int x2, int y2)
    {
        pointAt(*window, x1, y1, {&plugin});
        button(true, {&plugin});
        pointAt(*window, (x1 + x2) / 2, (y1 + y2) / 2, {&plugin});
        pointAt(*window, x2, y2, {&plugin});
        button(false, {&plugin});
    }

    float values(Param p) { return plugin.getParameter(p); }

    // The sound of a fresh instance with the default program and one value set by the host.
    Stereo reference(Param p, float value)
    {
        host::HostedPlugin other;
        EXPECT_TRUE(other.create(*library));
        prepare(other);
        other.setProgram(0);
        other.setParameter(p, value);
        return render(other);
    }

    static TestXServer server;
    static bool serverRunning;
    std::unique_ptr<host::PluginLibrary> library = std::make_unique<host::PluginLibrary>();
    host::HostedPlugin plugin;
    platform::InputInjector injector;
    bool registered = false;
    std::unique_ptr<HostWindow> window;
};

TestXServer ReverbEditorTest::server;
bool ReverbEditorTest::serverRunning = false;

TEST_F(ReverbEditorTest, ReportsItsSizeBeforeItIsOpened)
{
    EXPECT_TRUE(plugin.effect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, kHeight);
    EXPECT_EQ(rect->right, kWidth);
    // Keys and the wheel are not used.
    EXPECT_EQ(plugin.dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
}

// A fresh plug-in is in "Default": its editor shows that, as after choosing it while open.
TEST_F(ReverbEditorTest, TheDefaultProgramShowsFromTheStartAndWhenChosenWhileOpen)
{
    if (!needsServer())
        return;
    const float defaults[6] = {0.0f, 0.5f, 0.5f, 1.0f, kThird, 0.5f};
    const std::vector<std::string> texts = {"50.000", "50.000", "100.000", "0.000", "0.000"};

    ASSERT_TRUE(openEditor(plugin, *window));
    EXPECT_TRUE(samePicture(picture(), expectedFace(defaults, texts)));
    plugin.setProgram(4);
    plugin.setProgram(0);
    EXPECT_TRUE(samePicture(picture(), expectedFace(defaults, texts)));
    plugin.dispatch(effEditClose);

    host::HostedPlugin second;
    ASSERT_TRUE(second.create(*library));
    prepare(second);
    second.setProgram(0);
    ASSERT_TRUE(openEditor(second, *window));
    EXPECT_TRUE(samePicture(picture(), expectedFace(defaults, texts)));
    second.dispatch(effEditClose);
}

TEST_F(ReverbEditorTest, HostAutomationFromAnotherThreadRepaintsEveryBoundControl)
{
    if (!needsServer())
        return;
    plugin.setProgram(0);
    ASSERT_TRUE(openEditor(plugin, *window));
    std::thread automation([&] {
        const float set[6] = {1.0f, 0.25f, 0.75f, 0.1f, 1.0f, 0.0f};
        for (int i = 0; i < 6; ++i)
            plugin.setParameter(i, set[i]);
    });
    automation.join();
    EXPECT_TRUE(samePicture(picture(), expectedFace({1.0f, 0.25f, 0.75f, 0.1f, 1.0f, 0.0f},
                                                    {"25.000", "75.000", "10.000", "-oo", "9.542"})));
}

// The fields are narrower than "50.000" and "100.000" in their font: a change
// still shows the whole new text and nothing of the old, as a fresh editor does.
TEST_F(ReverbEditorTest, AFieldChangedBackAndForthShowsExactlyWhatAFreshEditorShows)
{
    if (!needsServer())
        return;
    plugin.setProgram(0);
    ASSERT_TRUE(openEditor(plugin, *window));
    float shown[6] = {0.0f, 0.5f, 0.5f, 1.0f, kThird, 0.5f};
    std::vector<std::string> texts = {"50.000", "50.000", "100.000", "0.000", "0.000"};
    const struct {
        Param parameter;
        size_t field;
        float value;
        const char* text;
    } changes[] = {{kRoomSize, 0, 1.0f, "100.000"}, {kRoomSize, 0, 0.5f, "50.000"}, {kWidthParam, 2, 0.5f, "50.000"},
                   {kWidthParam, 2, 1.0f, "100.000"}, {kRoomSize, 0, 1.0f, "100.000"}, {kWidthParam, 2, 0.05f, "5.000"},
                   {kWidthParam, 2, 1.0f, "100.000"}, {kRoomSize, 0, 0.5f, "50.000"}};
    for (const auto& change : changes) {
        plugin.setParameter(change.parameter, change.value);
        shown[change.parameter] = change.value;
        texts[change.field] = change.text;
        const platform::Surface changed = picture();
        EXPECT_TRUE(samePicture(changed, expectedFace(shown, texts))) << change.parameter << " to " << change.text;
        plugin.dispatch(effEditClose);
        ASSERT_TRUE(openEditor(plugin, *window));
        EXPECT_TRUE(samePicture(picture(), changed)) << "a fresh editor, " << change.text;
    }
}

TEST_F(ReverbEditorTest, DraggingAKnobChangesTheSoundAndItsFieldWithoutTellingTheHost)
{
    if (!needsServer())
        return;
    plugin.setProgram(0);
    plugin.dispatch(effSetEditKnobMode, 0, 2);
    ASSERT_TRUE(openEditor(plugin, *window));
    const std::string displayBefore = plugin.parameterDisplay(kRoomSize);
    const size_t eventsBefore = plugin.state().events.size();

    drag(25, 30, 25, -10); // the room size knob, 40 pixels up: 0.5 + 0.2
    EXPECT_NEAR(values(kRoomSize), 0.7f, 1e-5f);
    EXPECT_NE(plugin.parameterDisplay(kRoomSize), displayBefore);
    EXPECT_EQ(plugin.state().events.size(), eventsBefore); // no automation recorded from the editor
    const float room = values(kRoomSize);
    EXPECT_TRUE(samePicture(picture(), expectedFace({0.0f, room, 0.5f, 1.0f, kThird, 0.5f},
                                                    {"70.000", "50.000", "100.000", "0.000", "0.000"})));

    // The engine has the new value: the sound is that of the value set by a host.
    const Stereo edited = render(plugin);
    EXPECT_TRUE(edited == reference(kRoomSize, room));
    EXPECT_FALSE(edited == reference(kRoomSize, 0.5f));
}

TEST_F(ReverbEditorTest, ClicksOnTheSwitchFreezeAndReleaseTheTail)
{
    if (!needsServer())
        return;
    plugin.setProgram(0);
    ASSERT_TRUE(openEditor(plugin, *window));
    const std::vector<std::string> texts = {"50.000", "50.000", "100.000", "0.000", "0.000"};

    click(139, 23);
    EXPECT_EQ(values(kFreeze), 1.0f);
    EXPECT_TRUE(samePicture(picture(), expectedFace({1.0f, 0.5f, 0.5f, 1.0f, kThird, 0.5f}, texts)));
    EXPECT_TRUE(render(plugin) == reference(kFreeze, 1.0f));
    click(139, 23);
    EXPECT_EQ(values(kFreeze), 0.0f);
    EXPECT_TRUE(samePicture(picture(), expectedFace({0.0f, 0.5f, 0.5f, 1.0f, kThird, 0.5f}, texts)));
    EXPECT_TRUE(render(plugin) == reference(kFreeze, 0.0f));
    EXPECT_FALSE(render(plugin) == reference(kFreeze, 1.0f));
    // The switch's edges count as the switch: its lower-right corner too.
    click(146, 30);
    EXPECT_EQ(values(kFreeze), 1.0f);
}

TEST_F(ReverbEditorTest, OpeningAgainGivesTheSamePictureAndLeavesTheParameters)
{
    if (!needsServer())
        return;
    plugin.setProgram(3);
    plugin.setParameter(kWet, 0.8f);
    ASSERT_TRUE(openEditor(plugin, *window));
    const platform::Surface first = picture();
    std::vector<float> before;
    for (int i = 0; i < 6; ++i)
        before.push_back(plugin.getParameter(i));

    // More often than the system has connections or window slots to leak.
    for (int round = 0; round < 20; ++round) {
        plugin.dispatch(effEditClose);
        idle(5);
        ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window->native()), 1) << round;
    }
    EXPECT_TRUE(samePicture(picture(), first));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(plugin.getParameter(i), before[(size_t)i]) << i;

    // A second open without a close replaces the first tree.
    ASSERT_EQ(plugin.dispatch(effEditOpen, 0, 0, window->native()), 1);
    EXPECT_TRUE(samePicture(picture(), first));
}

TEST_F(ReverbEditorTest, KnobModeTwoMakesEveryOpenEditorDragLinearly)
{
    if (!needsServer())
        return;
    host::HostedPlugin other;
    ASSERT_TRUE(other.create(*library));
    prepare(other);
    HostWindow otherWindow(400, 100);
    plugin.setProgram(0);
    other.setProgram(0);
    ASSERT_TRUE(openEditor(plugin, *window));
    ASSERT_TRUE(openEditor(other, otherWindow));
    const auto both = {&plugin, &other};

    // A press on the lower-right diagonal of the other editor's room size knob.
    auto pressDiagonal = [&] {
        other.setParameter(kRoomSize, 0.6f);
        pointAt(otherWindow, 35, 36, both);
        button(true, both);
        button(false, both);
        return other.getParameter(kRoomSize);
    };
    EXPECT_NEAR(pressDiagonal(), 1.0f, 1e-6f); // circular: the press sets the angle

    plugin.dispatch(effSetEditKnobMode, 0, 2); // through the first editor only
    EXPECT_NEAR(pressDiagonal(), 0.6f, 1e-6f); // linear: a press alone changes nothing
    pointAt(otherWindow, 25, 30, both);
    button(true, both);
    pointAt(otherWindow, 25, 10, both);
    EXPECT_NEAR(other.getParameter(kRoomSize), 0.7f, 1e-5f);
    button(false, both);

    plugin.dispatch(effSetEditKnobMode, 0, 5); // no such mode: still linear
    EXPECT_NEAR(pressDiagonal(), 0.6f, 1e-6f);
    other.dispatch(effSetEditKnobMode, 0, 1); // 1 is circular as well
    EXPECT_NEAR(pressDiagonal(), 1.0f, 1e-6f);
    other.dispatch(effEditClose);
}

TEST_F(ReverbEditorTest, APluginClosedWithItsEditorOpenAndItsLibraryReloadedLeaveNothingBehind)
{
    if (!needsServer())
        return;
    plugin.setProgram(0);
    ASSERT_TRUE(openEditor(plugin, *window));
    const platform::Surface first = picture();
    // A careless host: the plug-in goes without its editor being closed.
    plugin.close();
    idle({}, 40);

    // Unloaded and loaded again in the same process: the window class is made afresh.
    library = std::make_unique<host::PluginLibrary>();
    ASSERT_TRUE(library->load(REVERB_PATH)) << library->error();
    host::HostedPlugin again;
    ASSERT_TRUE(again.create(*library));
    prepare(again);
    again.setProgram(0);
    ASSERT_TRUE(openEditor(again, *window));
    idle({&again});
    platform::Surface shown;
    EXPECT_TRUE(platform::readWindowPixels(window->window, shown));
    EXPECT_TRUE(samePicture(shown, first));
    click(139, 23, &again);
    EXPECT_EQ(again.getParameter(kFreeze), 1.0f);
    again.dispatch(effEditClose);
}

} // namespace
