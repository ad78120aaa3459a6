// The kit in a real X server: a frame inside a host's window shows what it
// drew, and an option menu's pop-up list is a window of its own that takes
// the user's hover, keys and choice.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "KitFixture.h"
#include "platform/HostInput.h"
#include "platform/tests/XServer.h"
#include "shell/Module.h"

using namespace kittest;

namespace {

const char kHostClass[] = "KitTestHost";

// Runs an editor inside a real host window on a private X server, with input injected as if by a
// user. Tests are skipped, not failed, where the server or synthetic input is missing.
class KitWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start())
            GTEST_SKIP() << "Xvfb is not available";
        // Created only after the server has started, because it has to connect to that one.
        injector.reset(new platform::InputInjector); // on the new server
        if (!injector->available())
            GTEST_SKIP() << "the X server takes no synthetic input";
        ASSERT_TRUE(platform::registerWindowClass(kHostClass, platform::defaultProcedure, shell::moduleHandle()));
        host = platform::createWindow(kHostClass, shell::moduleHandle(), platform::WindowKind::kTopLevel, nullptr,
                                      50, 40, TestEditor::kWidth, TestEditor::kHeight);
        ASSERT_NE(host, nullptr);
        platform::showWindow(host);
        hostCalls().clear();
        effect = new TestEffect;
        editor = new TestEditor(effect);
        // The editor opens inside the host's window, so that window must exist first.
        editor->open(platform::nativeWindow(host));
        ASSERT_NE(editor->getFrame()->getWindow(), nullptr);
    }
    // This also runs after a skipped SetUp, when effect and host are still null. The effect goes
    // before the host window, because the editor's window sits inside that one.
    void TearDown() override
    {
        delete effect;
        if (host)
            platform::destroyWindow(host);
        platform::unregisterWindowClass(kHostClass, shell::moduleHandle());
    }

    // Idle calls, as a host makes them, until `done` holds or the time is up.
    bool idleUntil(const std::function<bool()>& done, int milliseconds = 3000)
    {
        // A steady clock keeps the limit right when the system time is changed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            // Each round runs an idle before it asks, so the condition sees what that idle did.
            // One idle may outlast the limit when a drag loop runs inside it, and its result is
            // still checked.
            editor->idle();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Whether the host's window (children included) shows in area the pixels
    // of expected from `from` on.
    bool shows(const platform::Surface& expected, const CRect& area, const CPoint& from = CPoint())
    {
        platform::Surface screen;
        // An unreadable window counts as not showing the picture yet, so a polling caller simply
        // tries again.
        if (!platform::readWindowPixels(host, screen))
            return false;

        // The area's top left corner is matched with `from` in the expected surface. With the area
        // at 100,60 and `from` at 100,60, both sides are read at the same coordinates.
        for (long y = area.top; y < area.bottom; ++y)
            for (long x = area.left; x < area.right; ++x)
                if (screen.pixel((int)x, (int)y) != expected.pixel((int)(x - area.left + from.h), (int)(y - area.top + from.v)))
                    return false;
        return true;
    }
    // The injector works in screen coordinates, so the point is converted from the host's client
    // area. ASSERT_TRUE needs a function returning void, and on failure it leaves only this
    // helper.
    void moveTo(const CPoint& where)
    {
        int x = (int)where.h, y = (int)where.v;
        ASSERT_TRUE(platform::clientToScreen(host, x, y));
        injector->moveTo(x, y);
    }
    // Only sends the input. The editor acts on it in later idle calls, so callers follow a click
    // with idleUntil().
    void click(const CPoint& where)
    {
        moveTo(where);
        injector->button(platform::MouseButton::kLeft, true);
        injector->button(platform::MouseButton::kLeft, false);
    }

    // Declared before the injector and therefore destroyed after it, so the server outlives the
    // connection made to it.
    TestXServer server;
    std::unique_ptr<platform::InputInjector> injector;
    platform::WindowHandle host = nullptr;
    TestEffect* effect = nullptr;
    TestEditor* editor = nullptr;
};

} // namespace

TEST_F(KitWindowTest, TheMenuListIsAWindowAboveEverythingThatReachesPastTheEditor)
{
    CFrame* frame = editor->getFrame();
    // The menu ends at row 138 of an editor 150 high, so a list of twelve entries opening below it
    // has to reach past the editor.
    COptionMenu* menu = new COptionMenu(CRect(20, 125, 80, 138), editor, 9, nullptr, kNoFrame | kShadowText);
    menu->setFont(kNormalFontVerySmall);
    menu->setBackColor(CColor{104, 128, 156, 255});
    for (const char* entry : {"***", "In 1", "In 2", "Out 1", "Out 2", "Intern 1", "Intern 2", "Intern 3",
                              "Intern 4", "Intern 5", "Intern 6", "Intern 7"})
        menu->addEntry(entry);
    frame->addView(menu);
    const CRect whole(0, 0, TestEditor::kWidth, TestEditor::kHeight);
    // The first picture must be up before any click, so that later differences come from the menu
    // alone.
    ASSERT_TRUE(idleUntil([&] { return shows(frame->getSurface(), whole); })) << "the first picture";

    click(CPoint(30, 130));
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() != nullptr; }));
    // Good only while this list is open; getPopup() gives null once it has closed.
    CPopupList* list = menu->getPopup();
    // On the screen below the menu, much further down than the editor reaches.
    int left = 20, top = 138;
    // The menu's lower left corner, turned from client into screen coordinates to be compared with
    // the list's rectangle.
    ASSERT_TRUE(platform::clientToScreen(host, left, top));
    EXPECT_EQ(list->getRect().left, left);
    EXPECT_EQ(list->getRect().top, top);
    EXPECT_GT(list->getRect().bottom, top + 100);
    // The sizes are compared first, because the loop reads both surfaces over the drawn one's
    // width and height.
    auto listShown = [&] {
        platform::Surface screen;
        const platform::Surface& drawn = list->getSurface();
        if (!platform::readWindowPixels(list->getWindow(), screen) || screen.width() != drawn.width() ||
            screen.height() != drawn.height())
            return false;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (screen.pixel(x, y) != drawn.pixel(x, y))
                    return false;
        return true;
    };
    ASSERT_TRUE(idleUntil(listShown)) << "the list in its own window";

    // Hovering lights the entry under the pointer; the last one is chosen by hand.
    const CRect last = list->entryRect(11);
    // entryRect() counts from the list's own corner, so the menu's 20,138 is added to get a point
    // in the host's client area.
    moveTo(CPoint(20 + last.left + 15, 138 + (last.top + last.bottom) / 2));
    ASSERT_TRUE(idleUntil([&] { return list->getHighlight() == 11; }));
    EXPECT_TRUE(idleUntil(listShown));
    click(CPoint(20 + last.left + 15, 138 + (last.top + last.bottom) / 2));
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() == nullptr; }));
    EXPECT_EQ(menu->getCurrent(), 11);
    // One choice makes one report to the editor, with the menu's tag.
    ASSERT_EQ(editor->changes.size(), 1u);
    EXPECT_EQ(editor->changes[0].tag, 9);
    EXPECT_TRUE(idleUntil([&] { return shows(frame->getSurface(), whole); })) << "the frame shows the choice";

    // The keyboard: down twice from the current entry, and return.
    click(CPoint(30, 130));
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() != nullptr; }));
    // The choice made by hand left entry 11 current, so two steps up reach 10 and then 9, and
    // return takes it.
    for (platform::Key key : {platform::Key::kUp, platform::Key::kUp, platform::Key::kReturn}) {
        injector->key(key, true);
        injector->key(key, false);
    }
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() == nullptr; }));
    EXPECT_EQ(menu->getCurrent(), 9);
    // Escape, and a click outside: closed, nothing chosen.
    click(CPoint(30, 130));
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() != nullptr; }));
    injector->key(platform::Key::kEscape, true);
    injector->key(platform::Key::kEscape, false);
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() == nullptr; }));
    click(CPoint(30, 130));
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() != nullptr; }));
    // This point is above the list and to the right of the menu, so it hits neither.
    click(CPoint(180, 20));
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() == nullptr; }));
    EXPECT_EQ(menu->getCurrent(), 9);
    // The two choices made one report each; escape and the click outside added none.
    EXPECT_EQ(editor->changes.size(), 2u);
    // Closing the editor closes an open list with it.
    click(CPoint(30, 130));
    ASSERT_TRUE(idleUntil([&] { return menu->getPopup() != nullptr; }));
    // The handle is taken before the close, as the list can't be asked for it afterwards.
    const platform::WindowHandle listWindow = menu->getPopup()->getWindow();
    editor->close();
    EXPECT_FALSE(platform::isWindow(listWindow));
}

// In linear mode 150 points of travel span the whole range, so the hand's 30 points to the right
// take the knob from 0.5 to 0.7.
TEST_F(KitWindowTest, AKnobFollowsADragMadeByTheUsersHand)
{
    CBitmap* strip = bandedBitmap(36, 36, 151);
    CAnimKnob* knob = new CAnimKnob(CRect(100, 60, 136, 96), editor, 6, 151, 36, strip);
    strip->forget();
    knob->setValue(0.5f);
    editor->getFrame()->addView(knob);
    ASSERT_EQ(editor->setKnobMode(kLinearMode), 1);
    ASSERT_TRUE(idleUntil([&] { return shows(editor->getFrame()->getSurface(), CRect(100, 60, 136, 96), CPoint(100, 60)); }));

    // The hand works while the editor sits in its drag loop inside one idle call.
    int x = 110, y = 70;
    ASSERT_TRUE(platform::clientToScreen(host, x, y)); // the window answers on its own thread only
    // The hand needs a thread of its own, because idle() doesn't return while the drag loop runs.
    // It captures x and y by reference, so it must be joined before they go out of scope.
    std::thread hand([&] {
        platform::InputInjector own;
        own.moveTo(x, y);
        own.button(platform::MouseButton::kLeft, true);
        // Ten moves of 3 points, with pauses that give the drag loop time to see them apart. The
        // last one lies past the knob's right edge, where the drag still has to count.
        for (int step = 1; step <= 10; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            own.moveTo(x + 3 * step, y);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        own.button(platform::MouseButton::kLeft, false);
    });
    // The end of the edit is the last thing the host hears of a drag. The list is read and written
    // on this thread only, since the hand touches nothing but its injector.
    const bool ended = idleUntil([&] { return !hostCalls().empty() && hostCalls().back().opcode == audioMasterEndEdit; });
    // Joined before the assertion: returning from the test with a joinable thread would terminate
    // the program.
    hand.join();
    ASSERT_TRUE(ended);
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5f);
    EXPECT_EQ(hostCalls().front(), (HostCall{audioMasterBeginEdit, 6, 0.0f}));
    // At least a begin, one value and an end; how many values come between depends on how the
    // moves fall in time.
    EXPECT_GE(hostCalls().size(), 3u);
    EXPECT_NEAR(effect->values[6], 0.7f, 1e-5f);
    EXPECT_TRUE(idleUntil([&] { return shows(editor->getFrame()->getSurface(), CRect(100, 60, 136, 96), CPoint(100, 60)); }));
    platform::Surface screen;
    ASSERT_TRUE(platform::readWindowPixels(host, screen));
    // The knob's centre shows band 105, which is 0.7 of 150.
    EXPECT_EQ(bandOf(screen.pixel(118, 78)), 105);
}
