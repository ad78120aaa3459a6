// Root views in real windows of a private X server: the window procedure's
// messages, painting through the shared offscreen bitmap, mouse capture, and
// knob dragging with the pointer moved and pressed as a user's hand does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/HostInput.h"
#include "platform/tests/XServer.h"
#include "toolkit/Widgets.h"

using namespace toolkit;

namespace {

// Fills its rect with one colour.
class Patch : public View {
public:
    Patch(const Rect& r, platform::Pixel colour) : View(r), colour_(colour) {}
    void draw(DrawContext& ctx) override
    {
        ctx.setFillColor(Color(platform::redOf(colour_), platform::greenOf(colour_), platform::blueOf(colour_)));
        ctx.fillRect(Rect(0, 0, width(), height()));
    }

private:
    platform::Pixel colour_;
};

// Counts presses in its own coordinates.
class PressLog : public View {
public:
    PressLog(const Rect& r, std::vector<Point>* log) : View(r), log_(log) {}
    bool mouseDown(const Point& p) override
    {
        log_->push_back(p);
        // Taking the press stops the tree from offering it to the views behind.
        return true;
    }

private:
    std::vector<Point>* log_;
};

// Made with new and handed to setTracker, after which the root decides when it ends, since
// dispose() deletes the object. The points and the count live in the test and can be read after
// the tracker is gone.
struct ScriptedTracker : MouseTracker {
    std::vector<Point>* seen;
    bool answer;
    int* disposed;
    ScriptedTracker(std::vector<Point>* seen, bool answer, int* disposed)
        : seen(seen), answer(answer), disposed(disposed)
    {
    }
    bool track(const Point& p) override
    {
        seen->push_back(p);
        return answer;
    }
    void dispose() override
    {
        ++*disposed;
        delete this;
    }
};

const char kHostClass[] = "toolkitTestHost";

// One X server serves the whole suite, while each test gets its own host window and root view.
// State that outlives a test, such as a pressed button or the global knobMode, has to be put back
// between tests.
class ToolkitWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { serverRunning = server.start(640, 480); }

    void SetUp() override
    {
        if (!serverRunning)
            GTEST_SKIP() << "Xvfb is not available";
        ASSERT_TRUE(injector.available());
        ASSERT_TRUE(platform::registerWindowClass(kHostClass, platform::defaultProcedure, nullptr));
        host = platform::createWindow(kHostClass, nullptr, platform::WindowKind::kTopLevel, nullptr, 0, 0, 300, 200);
        ASSERT_NE(host, nullptr);
        platform::showWindow(host);
        pump();
        knobMode = 0;
    }

    void TearDown() override
    {
        // A skipped SetUp is still followed by TearDown, and then there is no host or window class
        // to clear away.
        if (!serverRunning)
            return;
        // A test that stopped early may leave the button down, and the next test would inherit it
        // from the shared server.
        injector.button(platform::MouseButton::kLeft, false);
        // The root goes first and takes its own window along; the class is unregistered last, when
        // no window uses it. A test that releases the root itself must clear or replace the
        // pointer, or it would be released twice.
        if (root)
            root->release();
        platform::destroyWindow(host);
        platform::unregisterWindowClass(kHostClass, nullptr);
        knobMode = 0;
    }

    RootView* makeRoot(const Rect& r = Rect(0, 0, 200, 150))
    {
        RootView* made = WindowFactory::instance().createWindow(r, 0, platform::nativeWindow(host));
        EXPECT_NE(made, nullptr);
        EXPECT_NE(made->window(), nullptr);
        return made;
    }

    // What the editor's idle does, for a while.
    void pump(int milliseconds = 40)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // The body runs at least once, so even pump(0) handles what is waiting. The short sleeps
        // give the server time to deliver events an injection has just caused.
        do {
            platform::pumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
    }

    void pointAt(int clientX, int clientY)
    {
        // root must be set and have a window. A failed ASSERT here leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(platform::clientToScreen(root->window(), clientX, clientY));
        injector.moveTo(clientX, clientY);
        pump();
    }
    void press(platform::MouseButton b = platform::MouseButton::kLeft)
    {
        injector.button(b, true);
        pump();
    }
    void releaseButton(platform::MouseButton b = platform::MouseButton::kLeft)
    {
        injector.button(b, false);
        pump();
    }

    // Reads the host window, not the root, so coordinates match the root's only when it was placed
    // at 0, 0. Pumping first lets outstanding paints reach the screen.
    platform::Surface picture()
    {
        pump();
        platform::Surface s;
        EXPECT_TRUE(platform::readWindowPixels(host, s));
        return s;
    }

    static TestXServer server;
    static bool serverRunning;
    platform::InputInjector injector;
    platform::WindowHandle host = nullptr;
    RootView* root = nullptr;
};

TestXServer ToolkitWindow::server;
bool ToolkitWindow::serverRunning = false;

TEST_F(ToolkitWindow, PaintsTheWholeTreeAndShowsTheWindowWhateverTheFlag)
{
    root = makeRoot();
    root->addChild(new Patch(Rect(0, 0, 200, 150), platform::rgb(10, 20, 30)));
    root->addChild(new Patch(Rect(50, 40, 70, 60), platform::rgb(200, 100, 0)));
    root->setVisible(false); // the flag only reaches visibilityChanged
    const platform::Surface shown = picture();
    EXPECT_EQ(shown.pixel(0, 0), platform::rgb(10, 20, 30));
    EXPECT_EQ(shown.pixel(199, 149), platform::rgb(10, 20, 30));
    EXPECT_EQ(shown.pixel(50, 40), platform::rgb(200, 100, 0));
    EXPECT_EQ(shown.pixel(69, 59), platform::rgb(200, 100, 0));
    EXPECT_EQ(shown.pixel(70, 60), platform::rgb(10, 20, 30));
    ASSERT_NE(sharedOffscreenBitmap(), nullptr);
    EXPECT_GE(sharedOffscreenBitmap()->width(), 200);
}

TEST_F(ToolkitWindow, TheSharedOffscreenBitmapKeepsWhatAnEarlierPaintLeft)
{
    root = makeRoot();
    root->addChild(new Patch(Rect(0, 0, 200, 150), platform::rgb(0, 90, 0)));
    root->setVisible(true);
    // The picture itself is not needed; taking it makes the first window paint, which leaves green
    // in the shared bitmap.
    picture();
    const Bitmap* shared = sharedOffscreenBitmap();
    root->release();

    // A second window whose views leave its right half unpainted.
    root = makeRoot();
    root->addChild(new Patch(Rect(0, 0, 100, 150), platform::rgb(0, 0, 90)));
    root->setVisible(true);
    const platform::Surface shown = picture();
    EXPECT_EQ(sharedOffscreenBitmap(), shared);
    EXPECT_EQ(shown.pixel(10, 10), platform::rgb(0, 0, 90));
    // No view of the second window covers column 150, so the green still in the bitmap shows. A
    // tree has to cover its whole window for its picture not to depend on earlier paints.
    EXPECT_EQ(shown.pixel(150, 10), platform::rgb(0, 90, 0));
}

TEST_F(ToolkitWindow, SizeMessagesResizeTheRootUnlessMinimised)
{
    root = makeRoot(Rect(0, 0, 80, 60));
    View* bar = root->addChild(new View(Rect(0, 50, 80, 60)));
    bar->setAnchors(View::kStretchHorizontally | View::kMoveDown);
    const platform::WindowHandle w = root->window();

    // The procedure is called directly, so its effect can be checked without pumping. Applying the
    // 0 x 0 of this message would collapse the root and its anchored children.
    EXPECT_EQ(windowProcedure(w, platform::kSize, platform::kSizeMinimised, platform::packPoint(0, 0)), 0);
    EXPECT_EQ(root->rect(), Rect(0, 0, 80, 60));
    EXPECT_EQ(windowProcedure(w, platform::kSize, platform::kSizeRestored, platform::packPoint(120, 90)), 0);
    EXPECT_EQ(root->rect(), Rect(0, 0, 120, 90));
    // The root grew by 40 x 30: the stretch takes the bar's right edge from 80 to 120, and the
    // move shifts its top from 50 to 80 and its bottom from 60 to 90.
    EXPECT_EQ(bar->rect(), Rect(0, 80, 120, 90));
}

TEST_F(ToolkitWindow, PressesReachTheTreeFromEveryButton)
{
    std::vector<Point> log;
    root = makeRoot();
    root->addChild(new PressLog(Rect(10, 10, 30, 30), &log));
    const platform::WindowHandle w = root->window();
    for (unsigned int message : {platform::kLButtonDown, platform::kRButtonDown, platform::kMButtonDown})
        EXPECT_EQ(windowProcedure(w, message, 0, platform::packPoint(30, 12)), 0);
    // Column 31 is one past the right edge, so nothing is logged, yet the message is still
    // answered with 0.
    EXPECT_EQ(windowProcedure(w, platform::kLButtonDown, 0, platform::packPoint(31, 12)), 0);
    EXPECT_EQ(log, (std::vector<Point>{Point(20, 2), Point(20, 2), Point(20, 2)}));
}

TEST_F(ToolkitWindow, MovesFeedTheTrackerAndAnyButtonReleaseEndsIt)
{
    root = makeRoot();
    root->setVisible(true); // the capture needs a window on the screen
    pump();
    const platform::WindowHandle w = root->window();
    std::vector<Point> seen;
    int disposed = 0;
    EXPECT_EQ(windowProcedure(w, platform::kMouseMove, 0, platform::packPoint(3, 4)), -1); // no tracker

    // Setting the tracker captures the mouse at once, and any button's release lets go of it. The
    // release carries a position too but does not track it, so three rounds leave three points.
    for (unsigned int up : {platform::kLButtonUp, platform::kRButtonUp, platform::kMButtonUp}) {
        root->setTracker(new ScriptedTracker(&seen, true, &disposed));
        EXPECT_EQ(platform::captureWindow(), w);
        EXPECT_EQ(windowProcedure(w, platform::kMouseMove, 0, platform::packPoint(7, 9)), -1);
        EXPECT_NE(root->tracker(), nullptr);
        EXPECT_EQ(windowProcedure(w, up, 0, platform::packPoint(7, 9)), 0);
        EXPECT_EQ(root->tracker(), nullptr);
        EXPECT_EQ(platform::captureWindow(), nullptr);
    }
    EXPECT_EQ(disposed, 3);
    EXPECT_EQ(seen, (std::vector<Point>{Point(7, 9), Point(7, 9), Point(7, 9)}));

    // A tracker that answers false is dropped at once.
    root->setTracker(new ScriptedTracker(&seen, false, &disposed));
    // A move is answered with -1 with or without a tracker, so only the null tracker and the count
    // show that this one ended.
    EXPECT_EQ(windowProcedure(w, platform::kMouseMove, 0, platform::packPoint(1, 2)), -1);
    EXPECT_EQ(root->tracker(), nullptr);
    EXPECT_EQ(disposed, 4);

    // Replacing a tracker disposes the old one; destroying the root disposes the last.
    root->setTracker(new ScriptedTracker(&seen, true, &disposed));
    root->setTracker(new ScriptedTracker(&seen, true, &disposed));
    EXPECT_EQ(disposed, 5);
    root->release();
    root = nullptr;
    EXPECT_EQ(disposed, 6);
}

TEST_F(ToolkitWindow, ADestroyedRootTakesItsWindowAlongSoNoMessageFindsIt)
{
    root = makeRoot();
    const platform::WindowHandle w = root->window();
    // The window's user data is a plain pointer to the root, so the window must not outlive it: a
    // later message would reach freed memory.
    EXPECT_EQ(platform::userData(w), root);
    root->release();
    root = nullptr;
    EXPECT_FALSE(platform::isWindow(w));
    pump();

    // The host destroying its own window first leaves the root without one.
    root = makeRoot();
    root->addChild(new View(Rect(0, 0, 10, 10)));
    root->setVisible(true);
    // Destroying the host destroys its child window too, so the root has to forget the handle. The
    // calls after it run on a root without a window.
    platform::destroyWindow(host);
    host = nullptr;
    EXPECT_EQ(root->window(), nullptr);
    root->invalidate();
    root->setVisible(true);
    root->release();
    root = nullptr;
}

TEST_F(ToolkitWindow, ACloseRequestLeavesAChildWindowToItsOwner)
{
    root = makeRoot();
    EXPECT_EQ(windowProcedure(root->window(), platform::kClose, 0, 0), 0);
    EXPECT_TRUE(platform::isWindow(root->window()));
}

TEST_F(ToolkitWindow, LinearDraggingCovers200PixelsAndClamps)
{
    EffectParameter* p = new EffectParameter(0.0f, 100.0f);
    root = makeRoot();
    root->addChild(new Knob(Rect(50, 20, 86, 56), p, nullptr));
    root->setVisible(true);
    // Mode 1 makes knobs drag linearly. The setting is global and not per knob, so SetUp and
    // TearDown put it back to 0.
    knobMode = 1;

    p->setNormalized(0.3f);
    pointAt(68, 40);
    press();
    EXPECT_NEAR(p->normalized(), 0.3f, 1e-6f); // a click alone changes nothing
    pointAt(68, 0);
    // 40 pixels up out of 200 add 0.2 to the 0.3 held at the press.
    EXPECT_NEAR(p->normalized(), 0.5f, 1e-5f);
    pointAt(75, 0); // no horizontal component
    EXPECT_NEAR(p->normalized(), 0.5f, 1e-5f);
    pointAt(68, 140); // 100 down from the press, past the minimum
    // Distance counts from the press, not from the last move: 0.3 - 100 / 200 = -0.2, clamped to
    // 0.
    EXPECT_EQ(p->normalized(), 0.0f);
    releaseButton();
    EXPECT_EQ(root->tracker(), nullptr);
    pointAt(68, 10); // after the release the pointer changes nothing
    EXPECT_EQ(p->normalized(), 0.0f);

    // The right button drags as well, and its release ends the drag.
    pointAt(68, 40);
    press(platform::MouseButton::kRight);
    pointAt(68, 20);
    EXPECT_NEAR(p->normalized(), 0.1f, 1e-5f);
    releaseButton(platform::MouseButton::kRight);
    EXPECT_EQ(root->tracker(), nullptr);
    // The knob still holds its own reference until TearDown releases the root.
    p->release();
}

TEST_F(ToolkitWindow, CircularPressesSetTheAngleUnlessItIsHalfTheRangeAway)
{
    EffectParameter* p = new EffectParameter(0.0f, 100.0f);
    root = makeRoot();
    root->addChild(new Knob(Rect(50, 20, 86, 56), p, nullptr));
    root->setVisible(true);
    knobMode = 0;
    // The knob's centre is (68, 38) in the window.
    const struct {
        float from;
        Point at;
        float to;
    } cases[] = {
        {0.5f, Point(68, 25), 0.5f},  // straight up
        {0.4f, Point(78, 48), 0.4f},  // the lower-right diagonal is 0.6 away
        {0.6f, Point(78, 48), 1.0f},  // 0.4 away: taken
        {0.1f, Point(68, 50), 0.0f},  // straight down is -1/6, clamped
        {0.9f, Point(58, 48), 0.9f},  // the lower-left diagonal (0) is too far
        {0.2f, Point(58, 28), 1.0f / 3.0f},
    };
    // The pointer moves with no button down, so the value stays at from until the press sets it
    // or, when too far away, leaves it. Releasing in each round keeps one case's drag out of the
    // next.
    for (const auto& c : cases) {
        p->setNormalized(c.from);
        pointAt(c.at.x, c.at.y);
        press();
        EXPECT_NEAR(p->normalized(), c.to, 1e-5f) << "from " << c.from << " at " << c.at.x << "," << c.at.y;
        releaseButton();
    }

    // Dragging around the dial follows the pointer.
    p->setNormalized(0.5f);
    pointAt(68, 25);
    press();
    pointAt(80, 26); // upper right: 2/3
    // The pointer is 12 right of and 12 above the centre, exactly on the diagonal, and near enough
    // to 0.5 to be followed.
    EXPECT_NEAR(p->normalized(), 2.0f / 3.0f, 1e-5f);
    releaseButton();
    p->release();
}

} // namespace
