// X11 back end: Xlib windows that speak the Win32-shaped message interface.
// Windows live in fixed tables addressed by never-reused identifiers, so a
// handle of a window that is gone finds nothing. Every entry point that talks
// to the server runs under an error trap: a request against a window that
// the host has already destroyed must not end the host's process through
// Xlib's default error handler.
#include "platform/Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace platform {

namespace {

constexpr int kMaxClasses = 16;
constexpr int kMaxConnections = 16;
constexpr int kMaxWindows = 64;
constexpr int kClassNameSize = 64;

struct WindowClass {
    bool used;
    char name[kClassNameSize];
    WindowProcedure procedure;
    void* module;
};

struct Connection {
    Display* display;
    int windows;
    Atom protocols;
    Atom deleteWindow;
};

struct Record {
    uintptr_t id; // 0: free slot
    Window xid;
    int connection;
    int windowClass;
    uintptr_t parentId; // our parent window, 0 for a foreign or no parent
    WindowKind kind;
    void* userData;
    GC gc;
    int width;
    int height;
    bool shown;
    bool dirty;
    IntRect dirtyArea;
    IntRect paintArea;
};

WindowClass classes[kMaxClasses];
Connection connections[kMaxConnections];
Record records[kMaxWindows];
uintptr_t nextId = 1;
uintptr_t captured = 0;
// Guards the window table and the areas waiting for paint: invalidateRect
// may come from a thread other than the user-interface thread.
std::mutex tableLock;

WindowHandle handleOf(uintptr_t id) { return reinterpret_cast<WindowHandle>(id); }

Record* find(WindowHandle window)
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(window);
    if (id == 0)
        return nullptr;
    for (Record& r : records)
        if (r.id == id)
            return &r;
    return nullptr;
}

Record* findByXid(int connection, Window xid)
{
    for (Record& r : records)
        if (r.id && r.connection == connection && r.xid == xid)
            return &r;
    return nullptr;
}

Display* displayOf(const Record& r) { return connections[r.connection].display; }

bool ourDisplay(Display* display)
{
    for (const Connection& c : connections)
        if (c.display && c.display == display)
            return true;
    return false;
}

XErrorHandler previousHandler = nullptr;
int trapDepth = 0;

int trapError(Display* display, XErrorEvent* error)
{
    if (ourDisplay(display))
        return 0; // a window of ours that the host already destroyed: nothing to do
    return previousHandler ? previousHandler(display, error) : 0;
}

// Installs the error handler for one outermost call and restores the host's
// after every reply of ours has come back, so none reaches a handler of a
// library that might be unloaded.
class ErrorTrap {
public:
    ErrorTrap()
    {
        if (trapDepth++ == 0)
            previousHandler = XSetErrorHandler(trapError);
    }
    ~ErrorTrap()
    {
        if (--trapDepth == 0) {
            for (const Connection& c : connections)
                if (c.display)
                    XSync(c.display, False);
            XSetErrorHandler(previousHandler);
            previousHandler = nullptr;
        }
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
};

int findClass(const char* name, void* module)
{
    if (!name)
        return -1;
    for (int i = 0; i < kMaxClasses; ++i)
        if (classes[i].used && classes[i].module == module && std::strcmp(classes[i].name, name) == 0)
            return i;
    return -1;
}

int openConnection()
{
    for (int i = 0; i < kMaxConnections; ++i)
        if (!connections[i].display) {
            Display* display = XOpenDisplay(nullptr);
            if (!display)
                return -1;
            connections[i].display = display;
            connections[i].windows = 0;
            connections[i].protocols = XInternAtom(display, "WM_PROTOCOLS", False);
            connections[i].deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
            return i;
        }
    return -1;
}

void dropConnection(int index)
{
    Connection& c = connections[index];
    if (--c.windows > 0 || !c.display)
        return;
    XSync(c.display, False);
    Display* display = c.display;
    c.display = nullptr; // no longer ours for the error trap, after the sync above
    XCloseDisplay(display);
}

unsigned int modifierFlags(unsigned int state)
{
    unsigned int flags = 0;
    if (state & Button1Mask)
        flags |= kMkLButton;
    if (state & Button2Mask)
        flags |= kMkMButton;
    if (state & Button3Mask)
        flags |= kMkRButton;
    if (state & ShiftMask)
        flags |= kMkShift;
    if (state & ControlMask)
        flags |= kMkControl;
    return flags;
}

unsigned int buttonFlag(unsigned int button)
{
    switch (button) {
    case Button1: return kMkLButton;
    case Button2: return kMkMButton;
    case Button3: return kMkRButton;
    default: return 0;
    }
}

MessageResult send(uintptr_t id, unsigned int message, WParam wParam, LParam lParam)
{
    Record* r = find(handleOf(id));
    if (!r)
        return 0;
    WindowProcedure procedure = classes[r->windowClass].procedure;
    return procedure(handleOf(id), message, wParam, lParam);
}

IntRect unite(const IntRect& a, const IntRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return IntRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                   a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
}

void addDirty(Record& r, const IntRect& area)
{
    IntRect inside = area.intersect(IntRect(0, 0, r.width, r.height));
    if (inside.isEmpty())
        return;
    r.dirtyArea = r.dirty ? unite(r.dirtyArea, inside) : inside;
    r.dirty = true;
}

void freeRecord(Record& r)
{
    const int connection = r.connection;
    if (captured == r.id) {
        XUngrabPointer(connections[connection].display, CurrentTime);
        captured = 0;
    }
    if (r.gc)
        XFreeGC(connections[connection].display, r.gc);
    {
        std::lock_guard<std::mutex> hold(tableLock);
        r = Record();
    }
    dropConnection(connection);
}

// Sends kDestroy to a window and (afterwards) to its children of ours, as
// Win32 does, then forgets them. The server side goes with XDestroyWindow
// of the top one, or has gone already.
void destroyTree(uintptr_t id, bool destroyOnServer)
{
    send(id, kDestroy, 0, 0);
    for (Record& child : records)
        if (child.id && child.parentId == id)
            destroyTree(child.id, false);
    Record* r = find(handleOf(id));
    if (!r)
        return;
    if (destroyOnServer)
        XDestroyWindow(displayOf(*r), r->xid);
    freeRecord(*r);
}

void deliverPaint(uintptr_t id)
{
    Record* r = find(handleOf(id));
    if (!r || !r->shown)
        return;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        if (!r->dirty)
            return;
        r->paintArea = r->dirtyArea;
        r->dirty = false;
    }
    send(id, kPaint, 0, 0);
}

void dispatch(int connection, XEvent& event)
{
    Record* r = findByXid(connection, event.xany.window);
    if (!r)
        return;
    const uintptr_t id = r->id;
    switch (event.type) {
    case Expose: {
        std::lock_guard<std::mutex> hold(tableLock);
        addDirty(*r, IntRect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                             event.xexpose.y + event.xexpose.height));
        break;
    }
    case ConfigureNotify:
        if (event.xconfigure.width != r->width || event.xconfigure.height != r->height) {
            {
                std::lock_guard<std::mutex> hold(tableLock);
                r->width = event.xconfigure.width;
                r->height = event.xconfigure.height;
            }
            send(id, kSize, kSizeRestored, packPoint(event.xconfigure.width, event.xconfigure.height));
        }
        break;
    case MotionNotify: {
        // Only the latest of a run of moves matters; a move after a button event is kept apart.
        Display* display = connections[connection].display;
        XEvent next;
        while (XEventsQueued(display, QueuedAlready) > 0 && XPeekEvent(display, &next) &&
               next.type == MotionNotify && next.xmotion.window == event.xmotion.window)
            XNextEvent(display, &event);
        send(id, kMouseMove, modifierFlags(event.xmotion.state), packPoint(event.xmotion.x, event.xmotion.y));
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        const unsigned int button = event.xbutton.button;
        const bool down = event.type == ButtonPress;
        if (button == 4 || button == 5) {
            if (down) {
                const WParam delta = (WParam)(uint16_t)(int16_t)(button == 4 ? 120 : -120);
                send(id, kMouseWheel, (delta << 16) | modifierFlags(event.xbutton.state),
                     packPoint(event.xbutton.x_root, event.xbutton.y_root));
            }
            break;
        }
        const unsigned int flag = buttonFlag(button);
        if (!flag)
            break;
        // X reports the state before the event; Win32 the state after it.
        unsigned int flags = modifierFlags(event.xbutton.state);
        flags = down ? (flags | flag) : (flags & ~flag);
        unsigned int message = 0;
        if (flag == kMkLButton)
            message = down ? kLButtonDown : kLButtonUp;
        else if (flag == kMkRButton)
            message = down ? kRButtonDown : kRButtonUp;
        else
            message = down ? kMButtonDown : kMButtonUp;
        send(id, message, flags, packPoint(event.xbutton.x, event.xbutton.y));
        break;
    }
    case ClientMessage:
        if ((Atom)event.xclient.message_type == connections[connection].protocols &&
            (Atom)event.xclient.data.l[0] == connections[connection].deleteWindow)
            send(id, kClose, 0, 0);
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == r->xid)
            destroyTree(id, false); // the host took it (with its own window)
        break;
    default:
        break;
    }
}

void shutDown();

// Destroys what this library still has open when it unloads, so no window,
// grab or connection of an unloaded library remains.
struct Cleanup {
    ~Cleanup() { shutDown(); }
} cleanup;

void shutDown()
{
    ErrorTrap trap;
    for (Record& r : records)
        if (r.id && r.parentId == 0)
            destroyTree(r.id, true);
    for (WindowClass& c : classes)
        c = WindowClass();
}

} // namespace

bool registerWindowClass(const char* name, WindowProcedure procedure, void* module)
{
    if (!name || !procedure || std::strlen(name) >= (size_t)kClassNameSize || findClass(name, module) >= 0)
        return false;
    for (WindowClass& c : classes)
        if (!c.used) {
            c.used = true;
            std::strcpy(c.name, name);
            c.procedure = procedure;
            c.module = module;
            return true;
        }
    return false;
}

bool unregisterWindowClass(const char* name, void* module)
{
    const int index = findClass(name, module);
    if (index < 0)
        return false;
    for (const Record& r : records)
        if (r.id && r.windowClass == index)
            return false;
    classes[index] = WindowClass();
    return true;
}

WindowHandle createWindow(const char* className, void* module, WindowKind kind, NativeWindow parent, int x, int y,
                          int width, int height)
{
    const int windowClass = findClass(className, module);
    if (windowClass < 0 || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    const Window parentXid = (Window) reinterpret_cast<uintptr_t>(parent);
    if (kind == WindowKind::kChild && parentXid == 0)
        return nullptr;
    Record* slot = nullptr;
    for (Record& r : records)
        if (!r.id) {
            slot = &r;
            break;
        }
    if (!slot)
        return nullptr;

    ErrorTrap trap;
    // A window inside one of ours shares its connection; anything else is a
    // new tree with a connection of its own.
    const Record* parentRecord = nullptr;
    if (parentXid)
        for (const Record& r : records)
            if (r.id && r.xid == parentXid) {
                parentRecord = &r;
                break;
            }
    const int connection = parentRecord ? parentRecord->connection : openConnection();
    if (connection < 0)
        return nullptr;
    Connection& c = connections[connection];
    ++c.windows;
    Display* display = c.display;
    const int screen = DefaultScreen(display);

    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.background_pixmap = None; // nothing is painted but what the owner presents
    attributes.border_pixel = 0;
    attributes.colormap = DefaultColormap(display, screen);
    attributes.override_redirect = kind == WindowKind::kPopup ? True : False;
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask;
    const Window xParent = kind == WindowKind::kChild ? parentXid : RootWindow(display, screen);
    const Window xid = XCreateWindow(display, xParent, x, y, (unsigned)width, (unsigned)height, 0,
                                     DefaultDepth(display, screen), InputOutput, DefaultVisual(display, screen),
                                     CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask,
                                     &attributes);
    XSync(display, False);
    XWindowAttributes check;
    if (!xid || !XGetWindowAttributes(display, xid, &check)) { // e.g. the parent id names no window
        dropConnection(connection);
        return nullptr;
    }
    if (kind == WindowKind::kTopLevel)
        XSetWMProtocols(display, xid, &c.deleteWindow, 1);
    if (kind != WindowKind::kChild && parentXid)
        XSetTransientForHint(display, xid, parentXid);
    const GC gc = XCreateGC(display, xid, 0, nullptr);

    const uintptr_t id = nextId++;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Record& r = *slot;
        r = Record();
        r.id = id;
        r.xid = xid;
        r.connection = connection;
        r.windowClass = windowClass;
        r.parentId = parentRecord && kind == WindowKind::kChild ? parentRecord->id : 0;
        r.kind = kind;
        r.gc = gc;
        r.width = width;
        r.height = height;
    }
    send(id, kCreate, 0, 0);
    return find(handleOf(id)) ? handleOf(id) : nullptr;
}

void destroyWindow(WindowHandle window)
{
    Record* r = find(window);
    if (!r)
        return;
    ErrorTrap trap;
    destroyTree(r->id, true);
}

bool isWindow(WindowHandle window) { return find(window) != nullptr; }

NativeWindow nativeWindow(WindowHandle window)
{
    Record* r = find(window);
    return r ? reinterpret_cast<NativeWindow>((uintptr_t)r->xid) : nullptr;
}

void setUserData(WindowHandle window, void* data)
{
    if (Record* r = find(window))
        r->userData = data;
}

void* userData(WindowHandle window)
{
    Record* r = find(window);
    return r ? r->userData : nullptr;
}

void showWindow(WindowHandle window)
{
    Record* r = find(window);
    if (!r)
        return;
    ErrorTrap trap;
    XMapRaised(displayOf(*r), r->xid);
    const bool first = !r->shown;
    r->shown = true;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        addDirty(*r, IntRect(0, 0, r->width, r->height));
    }
    // Win32's default handling sizes a window when it is first shown; so here.
    if (first)
        send(r->id, kSize, kSizeRestored, packPoint(r->width, r->height));
}

void setWindowRect(WindowHandle window, int x, int y, int width, int height)
{
    Record* r = find(window);
    if (!r || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return;
    const uintptr_t id = r->id;
    {
        ErrorTrap trap;
        XMoveResizeWindow(displayOf(*r), r->xid, x, y, (unsigned)width, (unsigned)height);
    }
    r = find(handleOf(id));
    if (r && (r->width != width || r->height != height)) {
        {
            std::lock_guard<std::mutex> hold(tableLock);
            r->width = width;
            r->height = height;
            addDirty(*r, IntRect(0, 0, width, height));
        }
        send(id, kSize, kSizeRestored, packPoint(width, height));
    }
}

bool clientSize(WindowHandle window, int& width, int& height)
{
    Record* r = find(window);
    if (!r)
        return false;
    width = r->width;
    height = r->height;
    return true;
}

bool clientToScreen(WindowHandle window, int& x, int& y)
{
    Record* r = find(window);
    if (!r)
        return false;
    ErrorTrap trap;
    Display* display = displayOf(*r);
    Window child;
    int sx = 0, sy = 0;
    if (!XTranslateCoordinates(display, r->xid, DefaultRootWindow(display), x, y, &sx, &sy, &child))
        return false;
    x = sx;
    y = sy;
    return true;
}

void invalidateRect(WindowHandle window, const IntRect* area, bool)
{
    std::lock_guard<std::mutex> hold(tableLock);
    Record* r = find(window);
    if (r)
        addDirty(*r, area ? *area : IntRect(0, 0, r->width, r->height));
}

void updateWindow(WindowHandle window)
{
    Record* r = find(window);
    if (!r)
        return;
    ErrorTrap trap;
    deliverPaint(r->id);
}

IntRect beginPaint(WindowHandle window)
{
    Record* r = find(window);
    return r ? r->paintArea : IntRect();
}

void endPaint(WindowHandle window)
{
    if (Record* r = find(window))
        r->paintArea = IntRect();
}

bool present(WindowHandle window, const Surface& surface, const IntRect& sourceRect, int destX, int destY)
{
    Record* r = find(window);
    if (!r || surface.isEmpty())
        return false;
    IntRect s = sourceRect.intersect(IntRect(0, 0, surface.width(), surface.height()));
    if (s.isEmpty())
        return false;
    destX += s.left - sourceRect.left;
    destY += s.top - sourceRect.top;

    ErrorTrap trap;
    Display* display = displayOf(*r);
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
        return false;

    XImage image;
    std::memset(&image, 0, sizeof image);
    image.width = s.width();
    image.height = s.height();
    image.format = ZPixmap;
    image.byte_order = LSBFirst; // our pixels are little-endian 32-bit words; Xlib swaps if the server wants
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = depth;
    image.bits_per_pixel = 32;
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
    image.bytes_per_line = s.width() * 4;

    // The usual 24-bit visual takes our pixels as they are; others get them
    // repacked for their channel masks.
    const bool direct = depth == 24 && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                        visual->blue_mask == 0xFF;
    std::unique_ptr<uint32_t[]> packed(new (std::nothrow) uint32_t[(size_t)s.width() * s.height()]);
    if (!packed)
        return false;
    auto place = [](unsigned long mask, int value) -> uint32_t {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1)
            ++bits;
        const uint32_t scaled = bits >= 8 ? (uint32_t)value << (bits - 8) : (uint32_t)value >> (8 - bits);
        return (uint32_t)((scaled << shift) & mask);
    };
    for (int y = 0; y < s.height(); ++y) {
        const Pixel* from = surface.row(s.top + y) + s.left;
        uint32_t* to = packed.get() + (size_t)y * s.width();
        for (int x = 0; x < s.width(); ++x) {
            const Pixel p = from[x];
            to[x] = direct ? p
                           : place(visual->red_mask, redOf(p)) | place(visual->green_mask, greenOf(p)) |
                                 place(visual->blue_mask, blueOf(p));
        }
    }
    image.data = reinterpret_cast<char*>(packed.get());
    if (!XInitImage(&image))
        return false;
    XPutImage(display, r->xid, r->gc, &image, 0, 0, destX, destY, (unsigned)s.width(), (unsigned)s.height());
    XFlush(display);
    return true;
}

MessageResult defaultProcedure(WindowHandle window, unsigned int message, WParam, LParam)
{
    switch (message) {
    case kClose:
        destroyWindow(window);
        return 0;
    case kPaint:
        endPaint(window);
        return 0;
    default:
        return 0;
    }
}

void setCapture(WindowHandle window)
{
    Record* r = find(window);
    if (!r)
        return;
    ErrorTrap trap;
    if (captured && captured != r->id)
        releaseCapture();
    const int status = XGrabPointer(displayOf(*r), r->xid, False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess)
        captured = r->id;
}

void releaseCapture()
{
    Record* r = find(handleOf(captured));
    captured = 0;
    if (!r)
        return;
    ErrorTrap trap;
    XUngrabPointer(displayOf(*r), CurrentTime);
    XFlush(displayOf(*r));
}

WindowHandle captureWindow() { return find(handleOf(captured)) ? handleOf(captured) : nullptr; }

bool cursorPosition(WindowHandle window, int& x, int& y)
{
    Record* r = find(window);
    if (!r)
        return false;
    ErrorTrap trap;
    Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned int mask;
    if (!XQueryPointer(displayOf(*r), r->xid, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;
    x = windowX;
    y = windowY;
    return true;
}

unsigned int asyncInputState(WindowHandle window)
{
    Display* display = nullptr;
    if (Record* r = find(window))
        display = displayOf(*r);
    for (int i = 0; i < kMaxConnections && !display; ++i)
        display = connections[i].display;
    if (!display)
        return 0;
    ErrorTrap trap;
    Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    unsigned int flags = modifierFlags(mask);
    if (mask & Mod1Mask)
        flags |= kMkAlt;
    return flags;
}

void pumpEvents()
{
    ErrorTrap trap;
    for (int i = 0; i < kMaxConnections; ++i) {
        // A procedure may close this connection (its last window destroyed) while we read.
        while (connections[i].display && XPending(connections[i].display) > 0) {
            XEvent event;
            XNextEvent(connections[i].display, &event);
            dispatch(i, event);
        }
    }
    uintptr_t waiting[kMaxWindows];
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        for (const Record& r : records)
            if (r.id && r.dirty)
                waiting[count++] = r.id;
    }
    for (int i = 0; i < count; ++i)
        deliverPaint(waiting[i]);
    for (const Connection& c : connections)
        if (c.display)
            XFlush(c.display);
}

} // namespace platform
