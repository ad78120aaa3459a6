// X11 back end: Xlib windows that speak the Win32-shaped message interface.
// Windows live in fixed tables addressed by never-reused identifiers, so a
// handle of a window that is gone finds nothing. An error handler of ours
// drops the errors of our connections: a request against a window that the
// host has already destroyed must not end the host's process through Xlib's
// default error handler.
//
// Threads: each window tree made inside a foreign parent has a display
// connection of its own, owned by the thread that made it. Only that thread
// reads the connection's events, receives its windows' messages and makes
// Xlib calls on it, as Win32 ties a window to its thread; calls for a window
// from another thread do nothing (invalidateRect aside, which only marks an
// area). The tables are shared by every thread of the library and guarded by
// one lock, which is never held across a call into Xlib or a window
// procedure.
#include "platform/Window.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/EditorScale.h"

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
    Display* display; // null: free slot
    std::thread::id owner;
    int windows;        // records on it, and windows being made
    uintptr_t captured; // the window holding this connection's pointer grab, 0 for none
    uintptr_t keyboard; // the window holding its keyboard grab, 0 for none
    Atom protocols;
    Atom deleteWindow;
};

struct Record {
    uintptr_t id; // 0: free slot
    Window xid;   // 0 while the window is being made
    int connection;
    int windowClass;
    uintptr_t parentId; // our parent window, 0 for a foreign or no parent
    WindowKind kind;
    void* userData;
    GC gc;
    int scale;  // screen pixels per pixel of the window, each way
    int width;  // in the window's own pixels
    int height;
    bool shown;
    bool dirty;
    IntRect dirtyArea;
    IntRect paintArea;
};

std::mutex tableLock;
WindowClass classes[kMaxClasses];
Connection connections[kMaxConnections];
Record records[kMaxWindows];
uintptr_t nextId = 1;

WindowHandle handleOf(uintptr_t id) { return reinterpret_cast<WindowHandle>(id); }
uintptr_t idOf(WindowHandle window) { return reinterpret_cast<uintptr_t>(window); }

// The finders below want tableLock held.
Record* find(uintptr_t id)
{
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

bool ownedHere(const Connection& c) { return c.display && c.owner == std::this_thread::get_id(); }

int findClass(const char* name, void* module)
{
    if (!name)
        return -1;
    for (int i = 0; i < kMaxClasses; ++i)
        if (classes[i].used && classes[i].module == module && std::strcmp(classes[i].name, name) == 0)
            return i;
    return -1;
}

// What a call needs of a window that belongs to the calling thread. Its
// display stays open as long as this thread does not destroy the window.
struct Target {
    uintptr_t id = 0;
    Display* display = nullptr;
    Window xid = 0;
    GC gc = nullptr;
    int connection = -1;
    int scale = 1;
};

bool target(WindowHandle window, Target& out)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const Record* r = find(idOf(window));
    if (!r || !r->xid || !ownedHere(connections[r->connection]))
        return false;
    out.id = r->id;
    out.display = connections[r->connection].display;
    out.xid = r->xid;
    out.gc = r->gc;
    out.connection = r->connection;
    out.scale = r->scale;
    return true;
}

// The calling thread's open connections.
int ownDisplays(Display* (&out)[kMaxConnections])
{
    std::lock_guard<std::mutex> hold(tableLock);
    int count = 0;
    for (const Connection& c : connections)
        if (ownedHere(c))
            out[count++] = c.display;
    return count;
}

bool ourDisplay(Display* display)
{
    std::lock_guard<std::mutex> hold(tableLock);
    for (const Connection& c : connections)
        if (c.display && c.display == display)
            return true;
    return false;
}

// Xlib's error handler is one for the whole process. Ours goes in when this
// library opens its first connection, drops the errors of our connections
// and forwards the others to the handler it found, and stays: taking it out
// again is only safe from the top of the chain, and other libraries doing the
// same may have put theirs over it and be forwarding to it. So the library
// stays loaded from then on (a host's unloading leaves it mapped), and no
// handler, window or procedure ever points into code that is gone.
std::mutex handlerLock;
bool handlerInstalled = false; // under handlerLock
std::atomic<XErrorHandler> hostHandler{nullptr};

int dropOurErrors(Display* display, XErrorEvent* error)
{
    if (ourDisplay(display))
        return 0; // a window of ours that the host already destroyed: nothing to do
    const XErrorHandler host = hostHandler.load();
    return host ? host(display, error) : 0;
}

void installErrorHandler()
{
    std::lock_guard<std::mutex> hold(handlerLock);
    if (handlerInstalled)
        return;
    handlerInstalled = true;
    hostHandler = XSetErrorHandler(dropOurErrors);
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&dropOurErrors), &self) && self.dli_fname)
        dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A connection of this library's, before any window is made on it.
Display* openDisplay()
{
    // Editors of this library may run on several threads, beside the host's
    // own use of Xlib: Xlib has to know before the first connection.
    static const bool threadsReady = XInitThreads() != 0;
    (void)threadsReady;
    installErrorHandler();
    return XOpenDisplay(nullptr);
}

// A connection for the calling thread with one window counted on it.
int openConnection()
{
    Display* display = openDisplay();
    if (!display)
        return -1;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    {
        std::lock_guard<std::mutex> hold(tableLock);
        for (int i = 0; i < kMaxConnections; ++i)
            if (!connections[i].display) {
                connections[i] = {display, std::this_thread::get_id(), 1, 0, 0, protocols, deleteWindow};
                return i;
            }
    }
    XCloseDisplay(display);
    return -1;
}

// Uncounts one window; the last one closes the connection.
void dropConnection(int index)
{
    Display* display = nullptr;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Connection& c = connections[index];
        if (--c.windows > 0 || !c.display)
            return;
        display = c.display;
    }
    XCloseDisplay(display); // its last errors still count as ours
    std::lock_guard<std::mutex> hold(tableLock);
    connections[index] = Connection();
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

// The key codes of the keys that kKeyDown reports; 0 for the others.
WParam virtualKey(KeySym key)
{
    switch (key) {
    case XK_Return:
    case XK_KP_Enter: return kVkReturn;
    case XK_Escape: return kVkEscape;
    case XK_Left:
    case XK_KP_Left: return kVkLeft;
    case XK_Up:
    case XK_KP_Up: return kVkUp;
    case XK_Right:
    case XK_KP_Right: return kVkRight;
    case XK_Down:
    case XK_KP_Down: return kVkDown;
    default: return 0;
    }
}

// Screen pixels to a window's own: the pixel that holds the point.
int ownPixel(int v, int scale)
{
    return v >= 0 ? v / scale : -((-v + scale - 1) / scale);
}

// The window's own pixels that a screen area touches.
IntRect ownArea(int x, int y, int width, int height, int scale)
{
    return IntRect(ownPixel(x, scale), ownPixel(y, scale), ownPixel(x + width + scale - 1, scale),
                   ownPixel(y + height + scale - 1, scale));
}

MessageResult send(uintptr_t id, unsigned int message, WParam wParam, LParam lParam)
{
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        const Record* r = find(id);
        if (!r)
            return 0;
        procedure = classes[r->windowClass].procedure;
    }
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

// Under tableLock.
void addDirty(Record& r, const IntRect& area)
{
    IntRect inside = area.intersect(IntRect(0, 0, r.width, r.height));
    if (inside.isEmpty())
        return;
    r.dirtyArea = r.dirty ? unite(r.dirtyArea, inside) : inside;
    r.dirty = true;
}

void freeRecord(uintptr_t id)
{
    Display* display = nullptr;
    GC gc = nullptr;
    bool grabbed = false;
    bool keyboard = false;
    int connection = -1;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Record* r = find(id);
        if (!r)
            return;
        connection = r->connection;
        Connection& c = connections[connection];
        display = c.display;
        gc = r->gc;
        grabbed = c.captured == id;
        if (grabbed)
            c.captured = 0;
        keyboard = c.keyboard == id;
        if (keyboard)
            c.keyboard = 0;
        *r = Record();
    }
    if (grabbed)
        XUngrabPointer(display, CurrentTime);
    if (keyboard)
        XUngrabKeyboard(display, CurrentTime);
    if (gc)
        XFreeGC(display, gc);
    dropConnection(connection);
}

// Sends kDestroy to a window and (afterwards) to its children of ours, as
// Win32 does, then forgets them. The server side goes with XDestroyWindow
// of the top one, or has gone already.
void destroyTree(uintptr_t id, bool destroyOnServer)
{
    send(id, kDestroy, 0, 0);
    uintptr_t children[kMaxWindows];
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        for (const Record& child : records)
            if (child.id && child.parentId == id)
                children[count++] = child.id;
    }
    for (int i = 0; i < count; ++i)
        destroyTree(children[i], false);
    Display* display = nullptr;
    Window xid = 0;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        const Record* r = find(id);
        if (!r)
            return;
        display = connections[r->connection].display;
        xid = r->xid;
    }
    if (destroyOnServer)
        XDestroyWindow(display, xid);
    freeRecord(id);
}

void deliverPaint(uintptr_t id)
{
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Record* r = find(id);
        if (!r || !r->shown || !r->dirty)
            return;
        r->paintArea = r->dirtyArea;
        r->dirty = false;
    }
    send(id, kPaint, 0, 0);
}

void dispatch(int connection, Display* display, XEvent& event)
{
    uintptr_t id = 0;
    Window xid = 0;
    int scale = 1;
    bool resized = false;
    bool closeRequest = false;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Record* r = findByXid(connection, event.xany.window);
        if (!r)
            return;
        id = r->id;
        xid = r->xid;
        scale = r->scale;
        switch (event.type) {
        case Expose:
            addDirty(*r, ownArea(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height, scale));
            return;
        case ConfigureNotify: {
            const int width = event.xconfigure.width / scale, height = event.xconfigure.height / scale;
            resized = width != r->width || height != r->height;
            r->width = width;
            r->height = height;
            break;
        }
        case ClientMessage:
            closeRequest = (Atom)event.xclient.message_type == connections[connection].protocols &&
                           (Atom)event.xclient.data.l[0] == connections[connection].deleteWindow;
            break;
        default:
            break;
        }
    }
    switch (event.type) {
    case ConfigureNotify:
        if (resized)
            send(id, kSize, kSizeRestored,
                 packPoint(event.xconfigure.width / scale, event.xconfigure.height / scale));
        break;
    case MotionNotify: {
        // Only the latest of a run of moves matters; a move after a button event is kept apart.
        XEvent next;
        while (XEventsQueued(display, QueuedAlready) > 0 && XPeekEvent(display, &next) &&
               next.type == MotionNotify && next.xmotion.window == event.xmotion.window)
            XNextEvent(display, &event);
        send(id, kMouseMove, modifierFlags(event.xmotion.state),
             packPoint(ownPixel(event.xmotion.x, scale), ownPixel(event.xmotion.y, scale)));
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
        send(id, message, flags, packPoint(ownPixel(event.xbutton.x, scale), ownPixel(event.xbutton.y, scale)));
        break;
    }
    case KeyPress:
        if (const WParam key = virtualKey(XLookupKeysym(&event.xkey, 0)))
            send(id, kKeyDown, key, 0);
        break;
    case ClientMessage:
        if (closeRequest)
            send(id, kClose, 0, 0);
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == xid)
            destroyTree(id, false); // the host took it (with its own window)
        break;
    default:
        break;
    }
}

// Forgets the calling thread's grabs of one kind (Connection::captured or
// ::keyboard): the displays that held them and the windows they were for.
int dropGrabs(uintptr_t Connection::*grab, Display* (&displays)[kMaxConnections],
              uintptr_t (&windows)[kMaxConnections])
{
    std::lock_guard<std::mutex> hold(tableLock);
    int count = 0;
    for (Connection& c : connections)
        if (ownedHere(c) && c.*grab) {
            windows[count] = c.*grab;
            c.*grab = 0;
            displays[count++] = c.display;
        }
    return count;
}

} // namespace

bool registerWindowClass(const char* name, WindowProcedure procedure, void* module)
{
    if (!name || !procedure || std::strlen(name) >= (size_t)kClassNameSize)
        return false;
    std::lock_guard<std::mutex> hold(tableLock);
    if (findClass(name, module) >= 0)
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
    std::lock_guard<std::mutex> hold(tableLock);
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
                          int width, int height, int scale)
{
    if (scale < 1 || scale > kMaxWindowScale || width <= 0 || height <= 0 || width * scale > 32767 ||
        height * scale > 32767)
        return nullptr;
    const Window parentXid = (Window) reinterpret_cast<uintptr_t>(parent);
    if (kind == WindowKind::kChild && parentXid == 0)
        return nullptr;

    // A window inside one of this thread's shares its connection; anything
    // else is a new tree with a connection of its own.
    int windowClass = -1;
    int connection = -1;
    uintptr_t parentId = 0;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        windowClass = findClass(className, module);
        if (windowClass < 0)
            return nullptr;
        if (parentXid)
            for (const Record& r : records)
                if (r.id && r.xid == parentXid && ownedHere(connections[r.connection])) {
                    connection = r.connection;
                    parentId = kind == WindowKind::kChild ? r.id : 0;
                    ++connections[connection].windows;
                    break;
                }
    }
    if (connection < 0)
        connection = openConnection();
    if (connection < 0)
        return nullptr;

    uintptr_t id = 0;
    Display* display = nullptr;
    Atom deleteWindow = 0;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        display = connections[connection].display;
        deleteWindow = connections[connection].deleteWindow;
        for (Record& r : records)
            if (!r.id) {
                id = nextId++;
                r = Record();
                r.id = id;
                r.connection = connection;
                r.windowClass = windowClass;
                r.parentId = parentId;
                r.kind = kind;
                r.scale = scale;
                r.width = width;
                r.height = height;
                break;
            }
    }
    auto abandon = [&]() {
        if (id) {
            std::lock_guard<std::mutex> hold(tableLock);
            *find(id) = Record();
        }
        dropConnection(connection);
        return nullptr;
    };
    if (!id)
        return abandon();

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
    const Window xid = XCreateWindow(display, xParent, x, y, (unsigned)(width * scale), (unsigned)(height * scale), 0,
                                     DefaultDepth(display, screen), InputOutput, DefaultVisual(display, screen),
                                     CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask,
                                     &attributes);
    XSync(display, False);
    XWindowAttributes check;
    if (!xid || !XGetWindowAttributes(display, xid, &check)) // e.g. the parent id names no window
        return abandon();
    if (kind == WindowKind::kTopLevel)
        XSetWMProtocols(display, xid, &deleteWindow, 1);
    if (kind != WindowKind::kChild && parentXid)
        XSetTransientForHint(display, xid, parentXid);
    const GC gc = XCreateGC(display, xid, 0, nullptr);
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Record* r = find(id);
        r->xid = xid;
        r->gc = gc;
    }
    send(id, kCreate, 0, 0);
    return isWindow(handleOf(id)) ? handleOf(id) : nullptr;
}

void destroyWindow(WindowHandle window)
{
    Target t;
    if (!target(window, t))
        return;
    destroyTree(t.id, true);
}

bool isWindow(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const Record* r = find(idOf(window));
    return r && r->xid;
}

NativeWindow nativeWindow(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const Record* r = find(idOf(window));
    return r ? reinterpret_cast<NativeWindow>((uintptr_t)r->xid) : nullptr;
}

void setUserData(WindowHandle window, void* data)
{
    std::lock_guard<std::mutex> hold(tableLock);
    if (Record* r = find(idOf(window)))
        r->userData = data;
}

void* userData(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const Record* r = find(idOf(window));
    return r ? r->userData : nullptr;
}

void showWindow(WindowHandle window)
{
    Target t;
    if (!target(window, t))
        return;
    XMapRaised(t.display, t.xid);
    XSync(t.display, False); // the exposure comes with the first paint, not after it
    bool first = false;
    int width = 0, height = 0;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Record* r = find(t.id);
        if (!r)
            return;
        first = !r->shown;
        r->shown = true;
        addDirty(*r, IntRect(0, 0, r->width, r->height));
        width = r->width;
        height = r->height;
    }
    // Win32's default handling sizes a window when it is first shown; so here.
    if (first)
        send(t.id, kSize, kSizeRestored, packPoint(width, height));
}

void setWindowRect(WindowHandle window, int x, int y, int width, int height)
{
    Target t;
    if (width <= 0 || height <= 0 || !target(window, t) || width * t.scale > 32767 || height * t.scale > 32767)
        return;
    XMoveResizeWindow(t.display, t.xid, x, y, (unsigned)(width * t.scale), (unsigned)(height * t.scale));
    XSync(t.display, False); // as after showing
    bool resized = false;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Record* r = find(t.id);
        if (r && (r->width != width || r->height != height)) {
            r->width = width;
            r->height = height;
            addDirty(*r, IntRect(0, 0, width, height));
            resized = true;
        }
    }
    if (resized)
        send(t.id, kSize, kSizeRestored, packPoint(width, height));
}

bool clientSize(WindowHandle window, int& width, int& height)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const Record* r = find(idOf(window));
    if (!r || !r->xid)
        return false;
    width = r->width;
    height = r->height;
    return true;
}

int windowScale(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const Record* r = find(idOf(window));
    return r && r->xid ? r->scale : 0;
}

bool clientToScreen(WindowHandle window, int& x, int& y)
{
    Target t;
    if (!target(window, t))
        return false;
    Window child;
    int sx = 0, sy = 0;
    if (!XTranslateCoordinates(t.display, t.xid, DefaultRootWindow(t.display), x * t.scale, y * t.scale, &sx, &sy,
                               &child))
        return false;
    x = sx;
    y = sy;
    return true;
}

bool screenArea(WindowHandle window, IntRect& area)
{
    Target t;
    if (!target(window, t))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(t.display, t.xid, &attributes) || !attributes.screen)
        return false;
    area = IntRect(0, 0, WidthOfScreen(attributes.screen), HeightOfScreen(attributes.screen));
    return true;
}

int editorScale(NativeWindow)
{
    if (const int chosen = chosenScale(std::getenv(kScaleVariable)))
        return chosen;
    // Read once: hosts ask for editor sizes often, and desktops set the
    // resolution for the programs they start, not while these run.
    static std::atomic<int> resolutionScale{0};
    if (const int known = resolutionScale.load())
        return known;
    Display* display = openDisplay();
    if (!display)
        return 1;
    // The resolution desktops set for their programs (xrdb's Xft.dpi), as
    // the server held it when this connection was made.
    double dotsPerInch = 0.0;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value;
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                dotsPerInch = std::strtod(value.addr, nullptr);
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    resolutionScale = scaleForResolution(dotsPerInch);
    return resolutionScale.load();
}

void invalidateRect(WindowHandle window, const IntRect* area, bool)
{
    std::lock_guard<std::mutex> hold(tableLock);
    if (Record* r = find(idOf(window)))
        addDirty(*r, area ? *area : IntRect(0, 0, r->width, r->height));
}

void updateWindow(WindowHandle window)
{
    Target t;
    if (!target(window, t))
        return;
    deliverPaint(t.id);
}

IntRect beginPaint(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const Record* r = find(idOf(window));
    return r ? r->paintArea : IntRect();
}

void endPaint(WindowHandle window)
{
    std::lock_guard<std::mutex> hold(tableLock);
    if (Record* r = find(idOf(window)))
        r->paintArea = IntRect();
}

bool present(WindowHandle window, const Surface& surface, const IntRect& sourceRect, int destX, int destY)
{
    Target t;
    if (surface.isEmpty() || !target(window, t))
        return false;
    IntRect s = sourceRect.intersect(IntRect(0, 0, surface.width(), surface.height()));
    if (s.isEmpty())
        return false;
    destX += s.left - sourceRect.left;
    destY += s.top - sourceRect.top;
    Surface enlarged;
    const Surface* shown = &surface;
    if (t.scale > 1) {
        if (!enlarged.createEnlarged(surface, s, t.scale))
            return false;
        shown = &enlarged;
        s = IntRect(0, 0, enlarged.width(), enlarged.height());
        destX *= t.scale;
        destY *= t.scale;
    }

    Display* display = t.display;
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
        const Pixel* from = shown->row(s.top + y) + s.left;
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
    XPutImage(display, t.xid, t.gc, &image, 0, 0, destX, destY, (unsigned)s.width(), (unsigned)s.height());
    XFlush(display);
    return true;
}

MessageResult PLATFORM_CALLBACK defaultProcedure(WindowHandle window, unsigned int message, WParam, LParam)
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
    Target t;
    if (!target(window, t))
        return;
    // One capture per thread, as on Win32.
    if (captureWindow() != window)
        releaseCapture();
    const int status = XGrabPointer(t.display, t.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (status != GrabSuccess)
        return;
    std::lock_guard<std::mutex> hold(tableLock);
    if (find(t.id))
        connections[t.connection].captured = t.id;
}

void releaseCapture()
{
    Display* grabbed[kMaxConnections];
    uintptr_t losing[kMaxConnections];
    const int count = dropGrabs(&Connection::captured, grabbed, losing);
    for (int i = 0; i < count; ++i) {
        XUngrabPointer(grabbed[i], CurrentTime);
        XFlush(grabbed[i]);
    }
    // Told after the state is settled, so the window may take the capture again.
    for (int i = 0; i < count; ++i)
        send(losing[i], kCaptureChanged, 0, 0);
}

void captureKeyboard(WindowHandle window)
{
    Target t;
    if (!target(window, t))
        return;
    releaseKeyboard();
    if (XGrabKeyboard(t.display, t.xid, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
        return;
    std::lock_guard<std::mutex> hold(tableLock);
    if (find(t.id))
        connections[t.connection].keyboard = t.id;
}

void releaseKeyboard()
{
    Display* grabbed[kMaxConnections];
    uintptr_t losing[kMaxConnections];
    const int count = dropGrabs(&Connection::keyboard, grabbed, losing);
    for (int i = 0; i < count; ++i) {
        XUngrabKeyboard(grabbed[i], CurrentTime);
        XFlush(grabbed[i]);
    }
}

WindowHandle captureWindow()
{
    std::lock_guard<std::mutex> hold(tableLock);
    for (const Connection& c : connections)
        if (ownedHere(c) && c.captured && find(c.captured))
            return handleOf(c.captured);
    return nullptr;
}

bool cursorPosition(WindowHandle window, int& x, int& y)
{
    Target t;
    if (!target(window, t))
        return false;
    Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned int mask;
    if (!XQueryPointer(t.display, t.xid, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;
    x = ownPixel(windowX, t.scale);
    y = ownPixel(windowY, t.scale);
    return true;
}

unsigned int asyncInputState(WindowHandle window)
{
    Target t;
    Display* display = nullptr;
    if (target(window, t)) {
        display = t.display;
    } else {
        Display* displays[kMaxConnections];
        if (ownDisplays(displays) > 0)
            display = displays[0];
    }
    if (!display)
        return 0;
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
    for (int i = 0; i < kMaxConnections; ++i) {
        // A procedure may close this connection (its last window destroyed) while we read.
        for (;;) {
            Display* display = nullptr;
            {
                std::lock_guard<std::mutex> hold(tableLock);
                if (!ownedHere(connections[i]))
                    break;
                display = connections[i].display;
            }
            if (XPending(display) <= 0)
                break;
            XEvent event;
            XNextEvent(display, &event);
            dispatch(i, display, event);
        }
    }
    // A second round for what the paints marked again: as on Win32, where a
    // paint that invalidates its own window gets the next one at once.
    for (int round = 0; round < 2; ++round) {
        uintptr_t waiting[kMaxWindows];
        int count = 0;
        {
            std::lock_guard<std::mutex> hold(tableLock);
            for (const Record& r : records)
                if (r.id && r.dirty && ownedHere(connections[r.connection]))
                    waiting[count++] = r.id;
        }
        for (int i = 0; i < count; ++i)
            deliverPaint(waiting[i]);
    }
    // Sent, and whatever the server has for us since is waiting for the next call.
    Display* displays[kMaxConnections];
    const int open = ownDisplays(displays);
    for (int i = 0; i < open; ++i)
        XSync(displays[i], False);
}

} // namespace platform
