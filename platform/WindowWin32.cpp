// Win32 back end: the interface maps onto the system almost call for call;
// a WindowHandle is the HWND and the message numbers are the system's. The
// system ties each window to the thread that made it and delivers its
// messages there; the tables of this library are shared by all such threads
// and guarded by one lock, never held across a call that may send a message.
// A window with a scale gets a procedure of ours in front of its class's,
// which tells the mouse and size messages in the window's own pixels.
#include "platform/Window.h"

#include <windows.h>

#include <cstring>
#include <mutex>

#include "platform/EditorScale.h"

namespace platform {

namespace {

// A null module stands for the program itself.
HINSTANCE moduleOf(void* module) { return module ? (HINSTANCE)module : GetModuleHandleA(nullptr); }

HWND hwndOf(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle handleOf(HWND hwnd) { return reinterpret_cast<WindowHandle>(hwnd); }

constexpr int kMaxClasses = 16;
constexpr int kMaxWindows = 64;
constexpr int kMaxPaints = 16;
constexpr int kClassNameSize = 64;

struct WindowClass {
    bool used;
    char name[kClassNameSize];
    HINSTANCE module;
};

// A paint in progress. Paints do not nest on a thread, but editors on
// several threads paint at once.
struct Paint {
    HWND window; // null: free slot
    HDC dc;      // null while BeginPaint runs
    PAINTSTRUCT record;
};

struct KnownWindow {
    HWND hwnd; // null: free slot
    int scale;
    WNDPROC classProcedure; // behind ours, for a window with a scale
};

std::mutex tableLock;
// What this library registered and created, so that unloading it can take
// its windows and classes away before their procedure's code goes.
WindowClass classes[kMaxClasses];
KnownWindow windows[kMaxWindows];
Paint paints[kMaxPaints];

void remember(HWND hwnd, int scale)
{
    std::lock_guard<std::mutex> hold(tableLock);
    for (KnownWindow& slot : windows)
        if (!slot.hwnd || !IsWindow(slot.hwnd)) {
            slot = {hwnd, scale, nullptr};
            return;
        }
}

void forget(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(tableLock);
    for (KnownWindow& slot : windows)
        if (slot.hwnd == hwnd)
            slot = KnownWindow();
}

// Under tableLock.
KnownWindow* known(HWND hwnd)
{
    for (KnownWindow& slot : windows)
        if (slot.hwnd && slot.hwnd == hwnd)
            return &slot;
    return nullptr;
}

int scaleOf(HWND hwnd)
{
    std::lock_guard<std::mutex> hold(tableLock);
    const KnownWindow* w = known(hwnd);
    return w ? w->scale : 1;
}

// Screen pixels to a window's own: the pixel that holds the point.
int ownPixel(int v, int scale)
{
    return v >= 0 ? v / scale : -((-v + scale - 1) / scale);
}

LPARAM ownPoint(LPARAM lParam, int scale)
{
    return (LPARAM)packPoint(ownPixel(pointX(lParam), scale), ownPixel(pointY(lParam), scale));
}

// In front of the class's procedure of a window with a scale.
LRESULT CALLBACK scaledProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    int scale = 1;
    WNDPROC behind = nullptr;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        if (const KnownWindow* w = known(hwnd)) {
            scale = w->scale;
            behind = w->classProcedure;
        }
    }
    if (!behind)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_SIZE)
        lParam = (LPARAM)packPoint((int)(LOWORD(lParam)) / scale, (int)(HIWORD(lParam)) / scale);
    else if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK)
        lParam = ownPoint(lParam, scale);
    return CallWindowProcA(behind, hwnd, message, wParam, lParam);
}

// Under tableLock.
Paint* paintOf(HWND hwnd)
{
    for (Paint& p : paints)
        if (p.window == hwnd)
            return &p;
    return nullptr;
}

// Pop-ups are menus: never activated, above the host's windows, not in the task bar.
DWORD extendedStyleOf(WindowKind kind)
{
    return kind == WindowKind::kPopup ? WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE : 0;
}

DWORD styleOf(WindowKind kind)
{
    switch (kind) {
    case WindowKind::kChild: return WS_CHILD | WS_CLIPSIBLINGS;
    case WindowKind::kTopLevel: return WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    case WindowKind::kPopup: return WS_POPUP;
    }
    return WS_CHILD;
}

// The outer rectangle whose client area is (x, y, width, height).
RECT outerRect(HWND hwnd, int x, int y, int width, int height)
{
    RECT r = {x, y, x + width, y + height};
    AdjustWindowRectEx(&r, (DWORD)GetWindowLongPtrA(hwnd, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongPtrA(hwnd, GWL_EXSTYLE));
    return r;
}

// A remembered handle may have been reused by the system for another
// window. Under tableLock.
bool isOurs(HWND hwnd)
{
    char name[kClassNameSize];
    if (!GetClassNameA(hwnd, name, kClassNameSize))
        return false;
    const HINSTANCE module = (HINSTANCE)GetClassLongPtrA(hwnd, GCLP_HMODULE);
    for (const WindowClass& c : classes)
        if (c.used && c.module == module && std::strcmp(c.name, name) == 0)
            return true;
    return false;
}

struct Cleanup {
    ~Cleanup()
    {
        HWND open[kMaxWindows];
        int count = 0;
        {
            std::lock_guard<std::mutex> hold(tableLock);
            for (KnownWindow& w : windows) {
                if (w.hwnd && IsWindow(w.hwnd) && isOurs(w.hwnd))
                    open[count++] = w.hwnd;
                w = KnownWindow();
            }
        }
        const DWORD thread = GetCurrentThreadId();
        for (int i = 0; i < count; ++i) {
            if (GetWindowThreadProcessId(open[i], nullptr) == thread) {
                DestroyWindow(open[i]);
                continue;
            }
            // Only its own thread may destroy a window: take our procedure
            // out of it now, and let that thread close it.
            SetWindowLongPtrA(open[i], GWLP_USERDATA, 0);
            SetWindowLongPtrA(open[i], GWLP_WNDPROC, (LONG_PTR)DefWindowProcA);
            PostMessageA(open[i], WM_CLOSE, 0, 0);
        }
        std::lock_guard<std::mutex> hold(tableLock);
        for (WindowClass& c : classes)
            if (c.used) {
                UnregisterClassA(c.name, c.module);
                c.used = false;
            }
    }
} cleanup;

} // namespace

bool registerWindowClass(const char* name, WindowProcedure procedure, void* module)
{
    if (!name || !procedure || std::strlen(name) >= (size_t)kClassNameSize)
        return false;
    std::lock_guard<std::mutex> hold(tableLock);
    WindowClass* slot = nullptr;
    for (WindowClass& c : classes)
        if (!c.used) {
            slot = &c;
            break;
        }
    if (!slot)
        return false;
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = reinterpret_cast<WNDPROC>(procedure); // same convention and argument sizes
    wc.hInstance = moduleOf(module);
    wc.lpszClassName = name;
    if (!RegisterClassA(&wc))
        return false;
    slot->used = true;
    std::strcpy(slot->name, name);
    slot->module = moduleOf(module);
    return true;
}

bool unregisterWindowClass(const char* name, void* module)
{
    if (!name || !UnregisterClassA(name, moduleOf(module)))
        return false;
    std::lock_guard<std::mutex> hold(tableLock);
    for (WindowClass& c : classes)
        if (c.used && c.module == moduleOf(module) && std::strcmp(c.name, name) == 0)
            c.used = false;
    return true;
}

WindowHandle createWindow(const char* className, void* module, WindowKind kind, NativeWindow parent, int x, int y,
                          int width, int height, int scale)
{
    if (!className || scale < 1 || scale > kMaxWindowScale || width <= 0 || height <= 0 ||
        width * scale > 32767 || height * scale > 32767 || (kind == WindowKind::kChild && !parent))
        return nullptr;
    const DWORD style = styleOf(kind), extendedStyle = extendedStyleOf(kind);
    RECT r = {x, y, x + width * scale, y + height * scale};
    AdjustWindowRectEx(&r, style, FALSE, extendedStyle);
    HWND hwnd = CreateWindowExA(extendedStyle, className, "", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, (HWND)parent, nullptr, moduleOf(module), nullptr);
    if (!hwnd)
        return nullptr;
    remember(hwnd, scale);
    // Before the window is shown or sized again; what it was told while
    // being made came before its user data, which its owner sets next.
    if (scale > 1) {
        const WNDPROC behind = (WNDPROC)GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
        {
            std::lock_guard<std::mutex> hold(tableLock);
            if (KnownWindow* w = known(hwnd))
                w->classProcedure = behind;
        }
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)scaledProcedure);
    }
    return handleOf(hwnd);
}

void destroyWindow(WindowHandle window)
{
    if (!IsWindow(hwndOf(window)))
        return;
    // Forgotten after: a scaled window's procedure still finds its class's for kDestroy.
    DestroyWindow(hwndOf(window));
    forget(hwndOf(window));
}

bool isWindow(WindowHandle window) { return window && IsWindow(hwndOf(window)); }

NativeWindow nativeWindow(WindowHandle window) { return isWindow(window) ? (NativeWindow)window : nullptr; }

void setUserData(WindowHandle window, void* data)
{
    if (isWindow(window))
        SetWindowLongPtrA(hwndOf(window), GWLP_USERDATA, (LONG_PTR)data);
}

void* userData(WindowHandle window)
{
    return isWindow(window) ? (void*)GetWindowLongPtrA(hwndOf(window), GWLP_USERDATA) : nullptr;
}

void showWindow(WindowHandle window)
{
    if (!isWindow(window))
        return;
    const bool popup = (GetWindowLongPtrA(hwndOf(window), GWL_STYLE) & WS_POPUP) != 0;
    ShowWindow(hwndOf(window), popup ? SW_SHOWNOACTIVATE : SW_SHOW);
}

void setWindowRect(WindowHandle window, int x, int y, int width, int height)
{
    const int scale = scaleOf(hwndOf(window));
    if (!isWindow(window) || width <= 0 || height <= 0 || width * scale > 32767 || height * scale > 32767)
        return;
    RECT r = outerRect(hwndOf(window), x, y, width * scale, height * scale);
    MoveWindow(hwndOf(window), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

bool clientSize(WindowHandle window, int& width, int& height)
{
    RECT r;
    if (!isWindow(window) || !GetClientRect(hwndOf(window), &r))
        return false;
    const int scale = scaleOf(hwndOf(window));
    width = (r.right - r.left) / scale;
    height = (r.bottom - r.top) / scale;
    return true;
}

int windowScale(WindowHandle window)
{
    return isWindow(window) ? scaleOf(hwndOf(window)) : 0;
}

bool clientToScreen(WindowHandle window, int& x, int& y)
{
    const int scale = scaleOf(hwndOf(window));
    POINT p = {x * scale, y * scale};
    if (!isWindow(window) || !ClientToScreen(hwndOf(window), &p))
        return false;
    x = p.x;
    y = p.y;
    return true;
}

bool screenArea(WindowHandle window, IntRect& area)
{
    if (!isWindow(window))
        return false;
    MONITORINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromWindow(hwndOf(window), MONITOR_DEFAULTTONEAREST);
    if (!monitor || !GetMonitorInfoA(monitor, &info))
        return false;
    area = IntRect(info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom);
    return true;
}

int editorScale(NativeWindow parent)
{
    char setting[8];
    const DWORD length = GetEnvironmentVariableA(kScaleVariable, setting, sizeof setting);
    if (length > 0 && length < sizeof setting)
        if (const int chosen = chosenScale(setting))
            return chosen;
    // The window's own DPI where the system tells it (Windows 10 on): a host
    // that does not declare itself DPI aware gets 96, and the system
    // enlarges its windows itself.
    typedef UINT(WINAPI * DpiForWindow)(HWND);
    const HMODULE user = GetModuleHandleA("user32.dll");
    const DpiForWindow dpiForWindow =
        user ? reinterpret_cast<DpiForWindow>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")))
             : nullptr;
    if (parent && dpiForWindow)
        if (const UINT dpi = dpiForWindow((HWND)parent))
            return scaleForResolution((double)dpi);
    const HDC dc = GetDC((HWND)parent);
    if (!dc)
        return 1;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC((HWND)parent, dc);
    return scaleForResolution((double)dpi);
}

void invalidateRect(WindowHandle window, const IntRect* area, bool erase)
{
    if (!area) {
        InvalidateRect(hwndOf(window), nullptr, erase ? TRUE : FALSE);
        return;
    }
    const int scale = scaleOf(hwndOf(window));
    RECT r = {area->left * scale, area->top * scale, area->right * scale, area->bottom * scale};
    InvalidateRect(hwndOf(window), &r, erase ? TRUE : FALSE);
}

void updateWindow(WindowHandle window)
{
    if (isWindow(window))
        UpdateWindow(hwndOf(window));
}

IntRect beginPaint(WindowHandle window)
{
    const HWND hwnd = hwndOf(window);
    if (!isWindow(window))
        return IntRect();
    Paint* slot = nullptr;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        if (paintOf(hwnd))
            return IntRect(); // this window's paint is under way
        slot = paintOf(nullptr);
        if (!slot)
            return IntRect();
        slot->window = hwnd;
    }
    PAINTSTRUCT record;
    const HDC dc = BeginPaint(hwnd, &record);
    std::lock_guard<std::mutex> hold(tableLock);
    if (!dc) {
        *slot = Paint();
        return IntRect();
    }
    slot->dc = dc;
    slot->record = record;
    const RECT& r = record.rcPaint;
    const KnownWindow* w = known(hwnd);
    const int scale = w ? w->scale : 1;
    return IntRect(ownPixel(r.left, scale), ownPixel(r.top, scale), ownPixel(r.right + scale - 1, scale),
                   ownPixel(r.bottom + scale - 1, scale));
}

void endPaint(WindowHandle window)
{
    PAINTSTRUCT record;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        Paint* p = paintOf(hwndOf(window));
        if (!p || !p->dc)
            return;
        record = p->record;
        *p = Paint();
    }
    EndPaint(hwndOf(window), &record);
}

bool present(WindowHandle window, const Surface& surface, const IntRect& sourceRect, int destX, int destY)
{
    if (!isWindow(window) || surface.isEmpty())
        return false;
    IntRect s = sourceRect.intersect(IntRect(0, 0, surface.width(), surface.height()));
    if (s.isEmpty())
        return false;
    destX += s.left - sourceRect.left;
    destY += s.top - sourceRect.top;
    const int scale = scaleOf(hwndOf(window));
    Surface enlarged;
    const Surface* shown = &surface;
    if (scale > 1) {
        if (!enlarged.createEnlarged(surface, s, scale))
            return false;
        shown = &enlarged;
        s = IntRect(0, 0, enlarged.width(), enlarged.height());
        destX *= scale;
        destY *= scale;
    }
    HDC paintDc = nullptr;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        if (const Paint* p = paintOf(hwndOf(window)))
            paintDc = p->dc;
    }
    HDC dc = paintDc ? paintDc : GetDC(hwndOf(window));
    if (!dc)
        return false;
    // A top-down picture of exactly the source rows, read straight from the surface.
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = shown->width();
    info.bmiHeader.biHeight = -s.height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines = SetDIBitsToDevice(dc, destX, destY, (DWORD)s.width(), (DWORD)s.height(), s.left, 0, 0,
                                        (UINT)s.height(), shown->row(s.top), &info, DIB_RGB_COLORS);
    if (!paintDc)
        ReleaseDC(hwndOf(window), dc);
    return lines > 0;
}

MessageResult PLATFORM_CALLBACK defaultProcedure(WindowHandle window, unsigned int message, WParam wParam,
                                                 LParam lParam)
{
    if (message == kDestroy)
        forget(hwndOf(window));
    return DefWindowProcA(hwndOf(window), message, wParam, lParam);
}

void setCapture(WindowHandle window)
{
    if (isWindow(window))
        SetCapture(hwndOf(window));
}

void releaseCapture() { ReleaseCapture(); }

WindowHandle captureWindow() { return handleOf(GetCapture()); }

// The window that had the keyboard before captureKeyboard, per thread as the focus is.
thread_local HWND focusBefore = nullptr;
thread_local HWND keyboardHolder = nullptr;

void captureKeyboard(WindowHandle window)
{
    if (!isWindow(window))
        return;
    const HWND previous = SetFocus(hwndOf(window));
    if (!keyboardHolder)
        focusBefore = previous;
    keyboardHolder = hwndOf(window);
}

void releaseKeyboard()
{
    if (!keyboardHolder)
        return;
    if (GetFocus() == keyboardHolder && focusBefore && IsWindow(focusBefore))
        SetFocus(focusBefore);
    keyboardHolder = nullptr;
    focusBefore = nullptr;
}

bool cursorPosition(WindowHandle window, int& x, int& y)
{
    POINT p;
    if (!isWindow(window) || !GetCursorPos(&p) || !ScreenToClient(hwndOf(window), &p))
        return false;
    const int scale = scaleOf(hwndOf(window));
    x = ownPixel(p.x, scale);
    y = ownPixel(p.y, scale);
    return true;
}

unsigned int asyncInputState(WindowHandle)
{
    auto down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    // The key state reports the physical buttons; messages speak of the logical ones.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    unsigned int flags = 0;
    if (down(swapped ? VK_RBUTTON : VK_LBUTTON))
        flags |= kMkLButton;
    if (down(swapped ? VK_LBUTTON : VK_RBUTTON))
        flags |= kMkRButton;
    if (down(VK_MBUTTON))
        flags |= kMkMButton;
    if (down(VK_SHIFT))
        flags |= kMkShift;
    if (down(VK_CONTROL))
        flags |= kMkControl;
    if (down(VK_MENU))
        flags |= kMkAlt;
    return flags;
}

void pumpEvents() {}

} // namespace platform
