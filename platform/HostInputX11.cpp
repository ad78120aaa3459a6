/*
 * Plays a user's mouse and keyboard through XTest and reads windows, pop-ups and screen contents
 * through Xlib. An injector holds one display connection for its whole life, while the reading
 * functions open a connection for each call and close it before returning. Both pixel readers meet
 * in one helper that fetches an image and converts it pixel by pixel through the colour masks.
 * When XTest is not compiled in, the connection stays null and the injecting calls return false.
 */
#include "platform/HostInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#if defined(VANDREL_HAVE_XTEST)
#include <X11/extensions/XTest.h>
#endif

#include <cstdlib>
#include <string>

#include "platform/EditorScale.h"

namespace platform {

namespace {

Display* displayOf(void* connection) { return static_cast<Display*>(connection); }

// Channel value of a pixel under a visual's mask, scaled to 0 ... 255.
int channel(unsigned long pixel, unsigned long mask)
{
    // An empty mask has no set bit, so the search below would never end properly.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    // Rounds to the nearest value: with mask 0xF800 and pixel 0x8000, value is 16 and top is 31,
    // giving (4080 + 15) / 31 = 132.
    return (int)((value * 255 + top / 2) / top);
}

} // namespace

InputInjector::InputInjector()
{
#if defined(VANDREL_HAVE_XTEST)
    Display* display = XOpenDisplay(nullptr);
    int event, error, major, minor;
    // A server without the extension is treated like no server: the connection is closed and the
    // null pointer makes available() false.
    if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        display = nullptr;
    }
    connection_ = display;
#endif
}

InputInjector::~InputInjector()
{
    if (connection_)
        XCloseDisplay(displayOf(connection_));
}

bool InputInjector::available() const { return connection_ != nullptr; }

bool InputInjector::moveTo(int screenX, int screenY)
{
#if defined(VANDREL_HAVE_XTEST)
    if (!connection_)
        return false;
    Display* display = displayOf(connection_);
    XTestFakeMotionEvent(display, DefaultScreen(display), screenX, screenY, CurrentTime);
    // Sends the buffered request and waits until the server has handled it; otherwise it could sit
    // in Xlib's buffer while the caller waits for its effect.
    XSync(display, False);
    return true;
#else
    (void)screenX;
    (void)screenY;
    return false;
#endif
}

bool InputInjector::button(MouseButton which, bool down)
{
#if defined(VANDREL_HAVE_XTEST)
    if (!connection_)
        return false;
    // X numbers the middle button 2 and the right one 3, which is not the order of MouseButton.
    const unsigned int number = which == MouseButton::kLeft ? 1 : which == MouseButton::kMiddle ? 2 : 3;
    XTestFakeButtonEvent(displayOf(connection_), number, down ? True : False, CurrentTime);
    XSync(displayOf(connection_), False);
    return true;
#else
    (void)which;
    (void)down;
    return false;
#endif
}

bool InputInjector::key(Key which, bool down)
{
#if defined(VANDREL_HAVE_XTEST)
    if (!connection_)
        return false;
    Display* display = displayOf(connection_);
    // Indexed by the value of Key, so both lists must keep the same order.
    static const KeySym kSymbols[] = {XK_Shift_L, XK_Control_L, XK_Alt_L, XK_Return, XK_Escape,
                                      XK_Left,    XK_Up,        XK_Right, XK_Down};
    const KeyCode code = XKeysymToKeycode(display, kSymbols[(int)which]);
    // Zero means that no key of the current keyboard mapping carries the symbol, so there is
    // nothing to press.
    if (!code)
        return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
#else
    (void)which;
    (void)down;
    return false;
#endif
}

namespace {

// The area of an X window (0: the root) as it shows on the screen.
bool readPixels(Window xid, const IntRect& area, Surface& out)
{
    if (area.isEmpty() || !out.create(area.width(), area.height()))
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The server refuses a rectangle that reaches outside the window or the screen, so the caller
    // must pass an area that lies within it.
    XImage* image = XGetImage(display, xid ? xid : DefaultRootWindow(display), area.left, area.top,
                              (unsigned)area.width(), (unsigned)area.height(), AllPlanes, ZPixmap);
    if (image) {
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out.row(y)[x] = rgb(channel(p, image->red_mask), channel(p, image->green_mask),
                                    channel(p, image->blue_mask));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    // The image is already destroyed here; its pointer is merely compared with null to tell
    // whether the read worked.
    return image != nullptr;
}

} // namespace

bool readWindowPixels(WindowHandle window, Surface& out)
{
    int width = 0, height = 0;
    const int scale = windowScale(window);
    const Window xid = (Window) reinterpret_cast<uintptr_t>(nativeWindow(window));
    return xid && clientSize(window, width, height) &&
           readPixels(xid, IntRect(0, 0, width * scale, height * scale), out);
}

bool readScreenPixels(const IntRect& area, Surface& out)
{
    return readPixels(0, area, out);
}

int childWindowCount(WindowHandle window)
{
    const Window xid = (Window) reinterpret_cast<uintptr_t>(nativeWindow(window));
    // A null window opens no connection, so it ends in the same -1 as a display that cannot be
    // reached.
    Display* display = xid ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return -1;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const Status ok = XQueryTree(display, xid, &root, &parent, &children, &count);
    // Xlib allocates the list of children and the caller must free it; it is null when there are
    // none.
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return ok ? (int)count : -1;
}

void dispatchThreadMessages() { pumpEvents(); }

std::vector<IntRect> shownPopups()
{
    std::vector<IntRect> shown;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return shown;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            // These are direct children of the root, so their positions are already screen
            // coordinates.
            if (XGetWindowAttributes(display, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                shown.push_back(IntRect(a.x, a.y, a.x + a.width, a.y + a.height));
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

bool setEditorScaleVariable(int scale)
{
    // The last argument lets the new value replace one that is already set.
    return setenv(kScaleVariable, std::to_string(scale).c_str(), 1) == 0;
}

} // namespace platform
