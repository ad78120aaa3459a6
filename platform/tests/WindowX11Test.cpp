// The X11 back end in a real X server: the test plays the host, with its own
// connection and a top-level window, and puts one of our child windows in it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "XServer.h"

namespace {

// One call of the window procedure, with the window's user data as it stood at that moment.
// Storing it then lets a test tell messages sent before setUserData from later ones.
struct Message {
    platform::WindowHandle window;
    unsigned int message;
    platform::WParam wParam;
    platform::LParam lParam;
    void* userData;
};

// Shared by the procedure, which appends, and the tests, which read and clear. It is global
// because the procedure is a plain function with no object of its own. Growing or clearing it
// invalidates pointers obtained from last().
std::vector<Message> received;
platform::Surface picture;
platform::IntRect lastPaintArea;

// Records the message, then answers a paint by showing the matching part of picture; everything
// else goes to the default handling. Tests steer what appears by filling picture and read the
// result from received and lastPaintArea.
platform::MessageResult PLATFORM_CALLBACK procedure(platform::WindowHandle window, unsigned int message,
                                                    platform::WParam wParam, platform::LParam lParam)
{
    // Recording comes before handling, so a kClose stands ahead of the kDestroy that its default
    // handling brings about.
    received.push_back({window, message, wParam, lParam, platform::userData(window)});
    if (message == platform::kPaint) {
        lastPaintArea = platform::beginPaint(window);
        // The area and the target position are the same corner, so a partial paint puts the
        // picture's pixels back where a full one had them.
        platform::present(window, picture, lastPaintArea, lastPaintArea.left, lastPaintArea.top);
        platform::endPaint(window);
        return 0;
    }
    return platform::defaultProcedure(window, message, wParam, lParam);
}

int moduleTag; // stands for the library's module handle
void* const kModule = &moduleTag;
const char kClass[] = "testWindow";

// Each test gets its own host connection, host window and registered class, while the server lives
// on for the whole suite. Tests inject input through the host connection and then pump, which runs
// the procedure and fills received. Pointer state therefore outlasts a test, and TearDown has to
// tidy it.
class X11Window : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        serverRunning = server.start(640, 480);
    }

    void SetUp() override
    {
        // The skip ends SetUp here and the test body isn't run, but TearDown still is, which is
        // why it makes the same check.
        if (!serverRunning)
            GTEST_SKIP() << "Xvfb is not available";
        // A null name takes the display from the DISPLAY environment variable.
        host = XOpenDisplay(nullptr);
        ASSERT_NE(host, nullptr);
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(host, &event, &error, &major, &minor));
        XSetWindowAttributes a{};
        // A known colour around the child, which the picture comparison expects wherever the child
        // does not reach.
        a.background_pixel = 0x333333;
        hostWindow = XCreateWindow(host, DefaultRootWindow(host), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixel, &a);
        XMapWindow(host, hostWindow);
        // The platform code uses a connection of its own, so the server must have carried out
        // these requests before a child is created in this window.
        XSync(host, False);
        ASSERT_TRUE(platform::registerWindowClass(kClass, procedure, kModule));
        received.clear();
        // The same size as the child from makeChild. The colours stay within a byte, 119 * 2 = 238
        // and 79 * 3 = 237, and differ from pixel to pixel, so shifted or swapped coordinates
        // show.
        picture.create(120, 80);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                picture.row(y)[x] = platform::rgb(x * 2, y * 3, 77);
    }

    void TearDown() override
    {
        if (!serverRunning)
            return;
        // The child goes first, because a class that still has windows can't be unregistered and
        // the check below would fail.
        if (child)
            platform::destroyWindow(child);
        platform::releaseCapture();
        EXPECT_TRUE(platform::unregisterWindowClass(kClass, kModule));
        // A test that stopped between press and release would leave the button held in the shared
        // server, and the next test would start with it down.
        XTestFakeButtonEvent(host, 1, False, CurrentTime);
        XDestroyWindow(host, hostWindow);
        XCloseDisplay(host);
    }

    // Creates the child at (kLeft, kTop) without showing it. Keeping the handle in child lets
    // TearDown destroy it; a test that destroys the window itself must set child back to null.
    platform::WindowHandle makeChild()
    {
        child = platform::createWindow(kClass, kModule, platform::WindowKind::kChild,
                                       reinterpret_cast<platform::NativeWindow>((uintptr_t)hostWindow), kLeft, kTop,
                                       120, 80);
        return child;
    }

    // Pumps (as an editor's idle does) until `done` holds or the time is up.
    bool pumpUntil(const std::function<bool()>& done, int milliseconds = 2000)
    {
        // The steady clock keeps the limit right when the system time is changed.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            // Messages are delivered on this thread inside the call, so done() can read received
            // right after it without a lock.
            platform::pumpEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Searches from the newest message back and returns null when there is none. The pointer leads
    // into received, so use it before the next pump or clear.
    const Message* last(unsigned int message)
    {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->message == message)
                return &*it;
        return nullptr;
    }

    // A message recorded earlier satisfies this too. To wait for a new one of the same kind, clear
    // received first or wait for its contents with pumpUntil.
    bool waitFor(unsigned int message)
    {
        return pumpUntil([&] { return last(message) != nullptr; });
    }

    // Takes screen coordinates. The host window sits at (0,0) without a border, so a point in the
    // child is kLeft or kTop plus its client coordinate. The sync makes sure the server has
    // handled the motion before the test goes on.
    void movePointer(int rootX, int rootY)
    {
        XTestFakeMotionEvent(host, DefaultScreen(host), rootX, rootY, CurrentTime);
        XSync(host, False);
    }
    void button(unsigned int number, bool down)
    {
        XTestFakeButtonEvent(host, number, down ? True : False, CurrentTime);
        XSync(host, False);
    }

    // Left and top differ so that mixing up the two axes changes the result.
    static constexpr int kLeft = 20;
    static constexpr int kTop = 30;
    static TestXServer server;
    static bool serverRunning;
    Display* host = nullptr;
    Window hostWindow = 0;
    platform::WindowHandle child = nullptr;
};

TestXServer X11Window::server;
bool X11Window::serverRunning = false;

TEST_F(X11Window, ChildInsideTheHostWindowPaintsWhatIsPresented)
{
    ASSERT_NE(makeChild(), nullptr);
    // No pump has run yet, so the creation message must have been sent from within createWindow.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front().message, platform::kCreate);
    EXPECT_EQ(received.front().userData, nullptr) << "the creation message comes before the owner is stored";

    // The child really is inside the host's window, at the requested place.
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    const Window xid = (Window) reinterpret_cast<uintptr_t>(platform::nativeWindow(child));
    // The server allocates nothing for an empty list of children, so the pointer may be null;
    // otherwise the list has to be freed with XFree.
    ASSERT_TRUE(XQueryTree(host, xid, &root, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(parent, hostWindow);

    int value = 42;
    platform::setUserData(child, &value);
    // Neither creation nor setUserData reports a size; the message comes from showWindow itself,
    // again without a pump.
    EXPECT_EQ(last(platform::kSize), nullptr);
    platform::showWindow(child);
    ASSERT_NE(last(platform::kSize), nullptr) << "the first show sizes the window, as on Win32";
    EXPECT_EQ(last(platform::kSize)->lParam, platform::packPoint(120, 80));
    ASSERT_TRUE(waitFor(platform::kPaint));
    EXPECT_EQ(last(platform::kPaint)->userData, &value);
    EXPECT_EQ(lastPaintArea, platform::IntRect(0, 0, 120, 80));

    // An image of the host window includes the visible child, so one picture checks both the
    // child's pixels and its place.
    XImage* image = XGetImage(host, hostWindow, 0, 0, 400, 300, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // Steps of 7 and 5 sample the picture instead of comparing 120,000 pixels. The mask leaves the
    // three colour bytes and drops whatever lies above them.
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 5) {
            const bool inside = x >= kLeft && x < kLeft + 120 && y >= kTop && y < kTop + 80;
            const unsigned long expected = inside ? picture.pixel(x - kLeft, y - kTop) : 0x333333;
            ASSERT_EQ(XGetPixel(image, x, y) & 0xFFFFFF, expected) << x << "," << y;
        }
    XDestroyImage(image);

    // An invalidated part comes back as the next paint's area, once.
    received.clear();
    const platform::IntRect part(10, 5, 30, 25);
    // Two requests for the same area before a pump must end in a single paint.
    platform::invalidateRect(child, &part, true);
    platform::invalidateRect(child, &part, false);
    ASSERT_TRUE(waitFor(platform::kPaint));
    EXPECT_EQ(lastPaintArea, part);
    // Pumps once more before counting, so that a second paint would have its chance to appear.
    platform::pumpEvents();
    int paints = 0;
    for (const Message& m : received)
        paints += m.message == platform::kPaint;
    EXPECT_EQ(paints, 1);
}

TEST_F(X11Window, ClicksArriveInClientCoordinatesWithButtonAndModifierFlags)
{
    ASSERT_NE(makeChild(), nullptr);
    platform::showWindow(child);
    ASSERT_TRUE(waitFor(platform::kPaint));

    movePointer(kLeft + 15, kTop + 25);
    button(1, true);
    ASSERT_TRUE(waitFor(platform::kLButtonDown));
    // The pointer leads into received, so its fields are read before the next pump can move the
    // storage.
    const Message* down = last(platform::kLButtonDown);
    EXPECT_EQ(platform::pointX(down->lParam), 15);
    EXPECT_EQ(platform::pointY(down->lParam), 25);
    EXPECT_EQ(down->wParam, platform::kMkLButton) << "Win32 reports the button held after the press";
    // This asks for the state at the moment of the call, apart from what the message carried.
    EXPECT_NE(platform::asyncInputState(child) & platform::kMkLButton, 0u);
    int x = -1, y = -1;
    ASSERT_TRUE(platform::cursorPosition(child, x, y));
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 25);
    button(1, false);
    ASSERT_TRUE(waitFor(platform::kLButtonUp));
    EXPECT_EQ(last(platform::kLButtonUp)->wParam, 0u);
    EXPECT_EQ(platform::asyncInputState(child) & platform::kMkLButton, 0u);

    // Control-click and the other buttons.
    const KeyCode control = XKeysymToKeycode(host, XK_Control_L);
    XTestFakeKeyEvent(host, control, True, CurrentTime);
    button(3, true);
    ASSERT_TRUE(waitFor(platform::kRButtonDown));
    // The comparison is exact: the left button released earlier must no longer be in the flags.
    EXPECT_EQ(last(platform::kRButtonDown)->wParam, platform::kMkRButton | platform::kMkControl);
    EXPECT_NE(platform::asyncInputState(child) & platform::kMkControl, 0u);
    button(3, false);
    // Control has to be let go, or the middle button's flags below would contain it.
    XTestFakeKeyEvent(host, control, False, CurrentTime);
    XSync(host, False);
    ASSERT_TRUE(waitFor(platform::kRButtonUp));
    button(2, true);
    button(2, false);
    // The press comes before the release, so once the release has arrived the press can be looked
    // up without waiting.
    ASSERT_TRUE(waitFor(platform::kMButtonUp));
    EXPECT_EQ(last(platform::kMButtonDown)->wParam, platform::kMkMButton);
}

TEST_F(X11Window, CaptureSendsMovesFromOutsideTheWindow)
{
    ASSERT_NE(makeChild(), nullptr);
    platform::showWindow(child);
    ASSERT_TRUE(waitFor(platform::kPaint));

    // Pumping here uses up messages from the pointer leaving its earlier position, and the clear
    // drops them. The next move then starts and ends outside the child, which reaches to column
    // 139 and row 109.
    movePointer(300, 250); // outside the child, no button held
    platform::pumpEvents();
    received.clear();
    movePointer(310, 260);
    // Absence can't be waited for, so the test pumps for 200 ms and expects nothing.
    EXPECT_FALSE(pumpUntil([&] { return last(platform::kMouseMove) != nullptr; }, 200))
        << "no capture: moves outside are not ours";

    platform::setCapture(child);
    EXPECT_EQ(platform::captureWindow(), child);
    movePointer(350, 270);
    ASSERT_TRUE(waitFor(platform::kMouseMove));
    const Message* move = last(platform::kMouseMove);
    // The child's corner is taken off the screen position: 350 - 20 = 330 and 270 - 30 = 240, well
    // beyond the 120 x 80 window.
    EXPECT_EQ(platform::pointX(move->lParam), 350 - kLeft);
    EXPECT_EQ(platform::pointY(move->lParam), 270 - kTop);
    movePointer(2, 3); // left of and above the child: negative client coordinates
    // A move is already recorded, so this waits for the one with the new x, 2 - 20 = -18.
    ASSERT_TRUE(pumpUntil([&] { return platform::pointX(last(platform::kMouseMove)->lParam) == 2 - kLeft; }));
    EXPECT_EQ(platform::pointY(last(platform::kMouseMove)->lParam), 3 - kTop);

    button(1, true);
    button(1, false);
    ASSERT_TRUE(waitFor(platform::kLButtonUp)) << "the release outside reaches the capturing window";
    platform::releaseCapture();
    EXPECT_EQ(platform::captureWindow(), nullptr);
    received.clear();
    movePointer(320, 240);
    EXPECT_FALSE(pumpUntil([&] { return last(platform::kMouseMove) != nullptr; }, 200));
}

TEST_F(X11Window, HostDestroyingItsWindowEndsOursWithoutHarm)
{
    ASSERT_NE(makeChild(), nullptr);
    platform::showWindow(child);
    ASSERT_TRUE(waitFor(platform::kPaint));
    platform::setCapture(child);

    // Destroying the parent takes the child with it in the server, while the platform code learns
    // of it at a later pump.
    XDestroyWindow(host, hostWindow);
    XSync(host, False);
    // Before the news arrives, requests on the dead window fail on the server;
    // Xlib's default handler would end the process.
    int x, y;
    EXPECT_TRUE(platform::present(child, picture, platform::IntRect(0, 0, 120, 80), 0, 0));
    platform::cursorPosition(child, x, y);
    platform::setWindowRect(child, 1, 1, 50, 50);
    platform::releaseCapture();
    // Taken again so that the end of the window has a capture to clear, which is checked after
    // kDestroy.
    platform::setCapture(child);
    ASSERT_TRUE(waitFor(platform::kDestroy));
    EXPECT_FALSE(platform::isWindow(child));
    EXPECT_EQ(platform::captureWindow(), nullptr);
    // Everything on the dead handle is a harmless no-op.
    EXPECT_FALSE(platform::present(child, picture, platform::IntRect(0, 0, 10, 10), 0, 0));
    platform::invalidateRect(child, nullptr, true);
    platform::setCapture(child);
    platform::destroyWindow(child);
    EXPECT_EQ(platform::userData(child), nullptr);
    // Nothing is left for TearDown to destroy.
    child = nullptr;

    hostWindow = XCreateWindow(host, DefaultRootWindow(host), 0, 0, 50, 50, 0, CopyFromParent, InputOutput,
                               CopyFromParent, 0, nullptr); // for TearDown
}

// As on Win32, a window belongs to the thread that made it: an editor on a
// host's second user-interface thread gets its messages there, and another
// thread pumping or calling for it changes nothing of it.
TEST_F(X11Window, AWindowsMessagesReachOnlyTheThreadThatMadeIt)
{
    // Hands the turn back and forth: 1 says the owner has made and shown its window, 2 lets it
    // start pumping. Being atomic, it also makes the owner's earlier writes to child and received
    // visible to the thread that reads the new value.
    std::atomic<int> step{0};
    bool paintedThere = false;
    std::thread owner([&] {
        if (makeChild())
            platform::showWindow(child);
        step = 1;
        // The owner sleeps without pumping, so the paint stays pending while the other thread
        // tries to take it.
        while (step.load() != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        paintedThere = waitFor(platform::kPaint);
        // The owner destroys its window here because TearDown runs on the other thread, where the
        // call would change nothing.
        platform::destroyWindow(child);
        child = nullptr;
    });
    while (step.load() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(child, nullptr);
    // About 100 ms of pumping on the wrong thread. The owner isn't pumping meanwhile, so a paint
    // recorded now could have come from this thread alone.
    for (int i = 0; i < 50; ++i) {
        platform::pumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(last(platform::kPaint), nullptr) << "another thread's pump delivered the window's paint";
    EXPECT_FALSE(platform::present(child, picture, platform::IntRect(0, 0, 120, 80), 0, 0));
    platform::destroyWindow(child);
    EXPECT_TRUE(platform::isWindow(child)) << "only its own thread destroys a window";
    platform::invalidateRect(child, nullptr, true); // safe from any thread
    step = 2;
    // paintedThere is a plain bool, so it may be read after the join and not before.
    owner.join();
    EXPECT_TRUE(paintedThere);
}

TEST_F(X11Window, RefusesParentsAndClassesThatDoNotExist)
{
    using platform::WindowKind;
    // Any number can be passed as a parent, so the platform code has to find out from the server
    // that no such window exists.
    EXPECT_EQ(platform::createWindow(kClass, kModule, WindowKind::kChild, (platform::NativeWindow)0x7654321, 0, 0,
                                     10, 10),
              nullptr);
    EXPECT_EQ(platform::createWindow(kClass, kModule, WindowKind::kChild, nullptr, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(platform::createWindow("noSuchClass", kModule, WindowKind::kTopLevel, nullptr, 0, 0, 10, 10), nullptr);
    EXPECT_EQ(platform::createWindow(kClass, nullptr, WindowKind::kTopLevel, nullptr, 0, 0, 10, 10), nullptr)
        << "a class belongs to its module";
    EXPECT_FALSE(platform::registerWindowClass(kClass, procedure, kModule)) << "already registered";

    ASSERT_NE(makeChild(), nullptr);
    // The refusal must leave the class in place, since the child still uses it and TearDown
    // unregisters it later.
    EXPECT_FALSE(platform::unregisterWindowClass(kClass, kModule)) << "a class with windows stays";
    platform::destroyWindow(child);
    // destroyWindow sends kDestroy before it returns, so no pump is needed. The old handle serves
    // here just as a value to compare.
    EXPECT_EQ(last(platform::kDestroy)->window, child);
    child = nullptr;
}

TEST_F(X11Window, TopLevelWindowsCloseOnRequestAndReportSizes)
{
    platform::WindowHandle frame =
        platform::createWindow(kClass, kModule, platform::WindowKind::kTopLevel, nullptr, 0, 0, 200, 150);
    ASSERT_NE(frame, nullptr);
    platform::showWindow(frame);
    ASSERT_TRUE(waitFor(platform::kPaint));
    int w = 0, h = 0;
    ASSERT_TRUE(platform::clientSize(frame, w, h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);

    platform::setWindowRect(frame, 0, 0, 260, 140);
    // Read without a pump: setWindowRect reports the new size itself, and the latest kSize
    // replaces the 200 x 150 of the first show.
    const Message* size = last(platform::kSize);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->wParam, platform::kSizeRestored);
    EXPECT_EQ(platform::lowWord(size->lParam), 260u);
    EXPECT_EQ(platform::highWord(size->lParam), 140u);

    // What a window manager sends for the close box; the default handling destroys.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = (Window) reinterpret_cast<uintptr_t>(platform::nativeWindow(frame));
    close.xclient.message_type = XInternAtom(host, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as the longs in data.l.
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long)XInternAtom(host, "WM_DELETE_WINDOW", False);
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the platform's connection.
    XSendEvent(host, close.xclient.window, False, NoEventMask, &close);
    XSync(host, False);
    ASSERT_TRUE(waitFor(platform::kClose));
    EXPECT_TRUE(waitFor(platform::kDestroy));
    // frame isn't kept in child, so TearDown won't destroy it; if it stayed alive, unregistering
    // the class would fail.
    EXPECT_FALSE(platform::isWindow(frame));
}

// A window of scale 2 is told everything in its own pixels, each of them a
// 2 x 2 square of the screen's, and its pictures are shown enlarged.
TEST_F(X11Window, AScaledWindowSpeaksInItsOwnPixelsAndShowsThemEnlarged)
{
    const platform::NativeWindow parent = reinterpret_cast<platform::NativeWindow>((uintptr_t)hostWindow);
    // The scales just below and just above the permitted range, 1 to kMaxWindowScale.
    for (int refused : {0, platform::kMaxWindowScale + 1})
        EXPECT_EQ(platform::createWindow(kClass, kModule, platform::WindowKind::kChild, parent, 0, 0, 60, 40, refused),
                  nullptr);
    child = platform::createWindow(kClass, kModule, platform::WindowKind::kChild, parent, kLeft, kTop, 60, 40, 2);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(platform::windowScale(child), 2);
    XWindowAttributes shown;
    // Asks the server, so these are real screen pixels: 60 x 40 at scale 2 is 120 x 80.
    ASSERT_TRUE(XGetWindowAttributes(host, (Window) reinterpret_cast<uintptr_t>(platform::nativeWindow(child)), &shown));
    EXPECT_EQ(shown.width, 120);
    EXPECT_EQ(shown.height, 80);
    EXPECT_EQ(shown.x, kLeft) << "its place is in the parent's pixels";
    int w = 0, h = 0;
    ASSERT_TRUE(platform::clientSize(child, w, h));
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 40);
    platform::showWindow(child);
    EXPECT_EQ(last(platform::kSize)->lParam, platform::packPoint(60, 40));
    ASSERT_TRUE(waitFor(platform::kPaint));
    EXPECT_EQ(lastPaintArea, platform::IntRect(0, 0, 60, 40));
    XImage* image = XGetImage(host, hostWindow, kLeft, kTop, 120, 80, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The window holds the first 60 x 40 pixels of picture. Every screen pixel is compared, as an
    // error in the enlargement could be one column wide.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(XGetPixel(image, x, y) & 0xFFFFFF, picture.pixel(x / 2, y / 2)) << x << "," << y;
    XDestroyImage(image);

    // The server's exposures become the own pixels they touch.
    received.clear();
    // Clears screen columns 3 to 6 and rows 5 to 6. Halving outwards gives columns 1 to 3 and rows
    // 2 to 3, so the exclusive corner is (4,4). Asking for exposures makes the server send the
    // event that leads to the paint.
    XClearArea(host, (Window) reinterpret_cast<uintptr_t>(platform::nativeWindow(child)), 3, 5, 4, 2, True);
    XSync(host, False);
    ASSERT_TRUE(waitFor(platform::kPaint));
    EXPECT_EQ(lastPaintArea, platform::IntRect(1, 2, 4, 4));

    // The pointer: presses, cursor queries, screen positions and captured
    // moves left of the window all in own pixels.
    movePointer(kLeft + 31, kTop + 21);
    button(1, true);
    button(1, false);
    ASSERT_TRUE(waitFor(platform::kLButtonDown));
    // Offsets 31 and 21 are halved and rounded down to 15 and 10.
    EXPECT_EQ(last(platform::kLButtonDown)->lParam, platform::packPoint(15, 10));
    int x = 0, y = 0;
    ASSERT_TRUE(platform::cursorPosition(child, x, y));
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 10);
    ASSERT_TRUE(platform::clientToScreen(child, x, y));
    // Going back gives the corner of the enlarged square, 15 * 2 = 30, so the odd screen pixel of
    // the press isn't restored.
    EXPECT_EQ(x, kLeft + 30);
    EXPECT_EQ(y, kTop + 20);
    platform::setCapture(child);
    // Left of and above the window the division must still round down: -3 becomes -2 and -1
    // becomes -1. Cutting towards zero would give -1 and 0.
    movePointer(kLeft - 3, kTop - 1);
    ASSERT_TRUE(pumpUntil([&] {
        const Message* move = last(platform::kMouseMove);
        return move && move->lParam == platform::packPoint(-2, -1);
    }));
    platform::releaseCapture();

    // The position is in the parent's pixels, but the size is in the window's own, so the server
    // sees a width of 100.
    platform::setWindowRect(child, kLeft, kTop, 50, 30);
    ASSERT_TRUE(XGetWindowAttributes(host, (Window) reinterpret_cast<uintptr_t>(platform::nativeWindow(child)), &shown));
    EXPECT_EQ(shown.width, 100);
    EXPECT_EQ(last(platform::kSize)->lParam, platform::packPoint(50, 30));
    platform::IntRect screen;
    ASSERT_TRUE(platform::screenArea(child, screen));
    // The screen is reported in real pixels, not halved for the window's scale.
    EXPECT_EQ(screen, platform::IntRect(0, 0, 640, 480));
}

TEST_F(X11Window, TheKeysGoToTheWindowHoldingTheKeyboardAndTheCaptureTellsWhomItLeaves)
{
    ASSERT_NE(makeChild(), nullptr);
    platform::showWindow(child);
    ASSERT_TRUE(waitFor(platform::kPaint));
    auto press = [&](KeySym key) {
        const KeyCode code = XKeysymToKeycode(host, key);
        XTestFakeKeyEvent(host, code, True, CurrentTime);
        XTestFakeKeyEvent(host, code, False, CurrentTime);
        XSync(host, False);
    };
    // Collects the key codes of the presses in order of arrival; releases and other messages are
    // left out.
    auto keys = [&] {
        std::vector<platform::WParam> heard;
        for (const Message& m : received)
            if (m.message == platform::kKeyDown)
                heard.push_back(m.wParam);
        return heard;
    };
    received.clear();
    press(XK_Down);
    EXPECT_FALSE(pumpUntil([&] { return !keys().empty(); }, 200)) << "no keys without the keyboard";
    platform::captureKeyboard(child);
    // Eight presses give seven messages: the letter a brings no kKeyDown, and both Enter keys
    // arrive as kVkReturn.
    for (KeySym key : {XK_Down, XK_a, XK_Up, XK_Left, XK_Right, XK_Return, XK_KP_Enter, XK_Escape})
        press(key);
    const std::vector<platform::WParam> expected = {platform::kVkDown,  platform::kVkUp,     platform::kVkLeft,
                                                    platform::kVkRight, platform::kVkReturn, platform::kVkReturn,
                                                    platform::kVkEscape};
    // Waiting for the count first lets the comparison below show the whole list at once.
    ASSERT_TRUE(pumpUntil([&] { return keys().size() == expected.size(); }));
    EXPECT_EQ(keys(), expected);
    platform::releaseKeyboard();
    received.clear();
    press(XK_Escape);
    EXPECT_FALSE(pumpUntil([&] { return !keys().empty(); }, 200));

    // The capture moving on, and let go.
    platform::WindowHandle other = platform::createWindow(kClass, kModule, platform::WindowKind::kPopup,
                                                          platform::nativeWindow(child), 300, 300, 40, 40);
    ASSERT_NE(other, nullptr);
    platform::showWindow(other);
    platform::setCapture(child);
    received.clear();
    platform::setCapture(other);
    // No pump runs in between, so setCapture sends the message itself, and just to the window
    // losing the capture.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, child);
    EXPECT_EQ(received[0].message, platform::kCaptureChanged);
    platform::releaseCapture();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].window, other);
    EXPECT_EQ(received[1].message, platform::kCaptureChanged);
    // other isn't kept in child, so it has to be destroyed here for TearDown to be able to
    // unregister the class.
    platform::destroyWindow(other);
}

TEST(WindowMessages, PackCoordinatesAsWin32Does)
{
    // Each coordinate keeps its low 16 bits. -3 becomes 0xFFFD, read as -3 by pointX and as 65533
    // by lowWord, while 65535 comes back from pointX as -1.
    const int points[][2] = {{0, 0}, {15, 25}, {-3, -7}, {32767, -32768}, {65535, 1}};
    for (const auto& p : points) {
        const platform::LParam packed = platform::packPoint(p[0], p[1]);
        EXPECT_EQ(platform::pointX(packed), (int16_t)p[0]);
        EXPECT_EQ(platform::pointY(packed), (int16_t)p[1]);
        EXPECT_EQ(platform::lowWord(packed), (unsigned)(uint16_t)p[0]);
        EXPECT_EQ(platform::highWord(packed), (unsigned)(uint16_t)p[1]);
    }
}

} // namespace
