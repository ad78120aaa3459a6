/*
 * Plays a user's mouse and keyboard through Win32 and reads back what the screen and the thread's
 * windows show. The injector's methods each build one zeroed INPUT record and pass it to the
 * shared send helper; moving the pointer sets its position first and sends an event afterwards.
 * Window reading turns the client area into a screen rectangle and hands it to the screen reader,
 * so both share one GDI copy path. The pop-up list and the message loop work on the calling
 * thread, so they belong on the thread that owns the windows.
 */
#include "platform/HostInput.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/EditorScale.h"

namespace platform {

namespace {

// SendInput returns how many events it inserted, so anything but 1 means that this one did not go
// in.
bool send(INPUT& input) { return SendInput(1, &input, sizeof input) == 1; }

} // namespace

// No system connection is needed here: the pointer to itself is just a non-null mark, and the
// destructor has nothing to release.
InputInjector::InputInjector() : connection_(this) {}
InputInjector::~InputInjector() {}
bool InputInjector::available() const { return true; }

bool InputInjector::moveTo(int screenX, int screenY)
{
    if (!SetCursorPos(screenX, screenY))
        return false;
    // A move of nothing, so the window under the pointer hears of it at once.
    INPUT input;
    std::memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    // Without the absolute flag the zeroed dx and dy are relative, so the pointer stays where
    // SetCursorPos put it.
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    return send(input);
}

bool InputInjector::button(MouseButton which, bool down)
{
    INPUT input;
    std::memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    switch (which) {
    case MouseButton::kLeft: input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
    case MouseButton::kRight: input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
    case MouseButton::kMiddle: input.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
    }
    return send(input);
}

bool InputInjector::key(Key which, bool down)
{
    // Indexed by the value of Key, so the order must follow that enumeration exactly.
    static const WORD kCodes[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_RETURN, VK_ESCAPE,
                                  VK_LEFT,  VK_UP,      VK_RIGHT, VK_DOWN};
    INPUT input;
    std::memset(&input, 0, sizeof input);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = kCodes[(int)which];
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return send(input);
}

bool readWindowPixels(WindowHandle window, Surface& out)
{
    int width = 0, height = 0, left = 0, top = 0;
    // The client size is multiplied by the scale to get screen pixels: 300 x 200 at scale 2 reads
    // 600 x 400.
    const int scale = windowScale(window);
    // What the screen shows at the client area: the window with its children.
    return clientSize(window, width, height) && clientToScreen(window, left, top) &&
           readScreenPixels(IntRect(left, top, left + width * scale, top + height * scale), out);
}

bool readScreenPixels(const IntRect& area, Surface& out)
{
    const int width = area.width(), height = area.height();
    if (area.isEmpty() || !out.create(width, height))
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row y starts at y * width; 32-bit rows need
    // no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool done = false;
    if (section && memory) {
        HGDIOBJ previous = SelectObject(memory, section);
        done = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
        // GDI may batch its calls; the flush finishes the copy before the bitmap's memory is read
        // directly.
        GdiFlush();
        if (done)
            for (int y = 0; y < height; ++y) {
                const uint32_t* from = static_cast<const uint32_t*>(bits) + (size_t)y * width;
                for (int x = 0; x < width; ++x)
                    out.row(y)[x] = from[x] & 0x00FFFFFF;
            }
        // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
        // first.
        SelectObject(memory, previous);
    }
    if (section)
        DeleteObject(section);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return done;
}

namespace {

BOOL CALLBACK addPopup(HWND window, LPARAM list)
{
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    RECT r;
    if ((style & WS_POPUP) && !(style & WS_CAPTION) && IsWindowVisible(window) && GetWindowRect(window, &r))
        reinterpret_cast<std::vector<IntRect>*>(list)->push_back(IntRect(r.left, r.top, r.right, r.bottom));
    return TRUE;
}

} // namespace

std::vector<IntRect> shownPopups()
{
    std::vector<IntRect> shown;
    EnumThreadWindows(GetCurrentThreadId(), addPopup, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

bool setEditorScaleVariable(int scale)
{
    return SetEnvironmentVariableA(kScaleVariable, std::to_string(scale).c_str()) != 0;
}

int childWindowCount(WindowHandle window)
{
    HWND own = static_cast<HWND>(nativeWindow(window));
    if (!own || !IsWindow(own))
        return -1;
    int count = 0;
    // Walks the first child and its siblings, so grandchildren are not counted.
    for (HWND child = GetWindow(own, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ++count;
    return count;
}

void dispatchThreadMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace platform
