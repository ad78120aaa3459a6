// A small window interface in the shape of Win32, with a Win32 back end
// (Windows) and an X11 back end (Linux, Xlib, no window manager assumed).
// Users register a class with a message procedure and receive the Win32
// messages below, with Win32's numbers and packing, on both systems:
//
//   kCreate      during createWindow, before it returns (user data not yet set)
//   kSize        wParam kSizeRestored or kSizeMinimised, lParam = packPoint(client width, height);
//                also on the first showWindow
//   kPaint       the window needs drawing: beginPaint ... present ... endPaint
//   kClose       a top-level window's close request
//   kDestroy     the window is going away (destroyWindow, or its parent went)
//   kMouseMove, k{L,R,M}Button{Down,Up}
//                wParam = kMk... flags held after the event, lParam = packPoint(client x, y)
//   kMouseWheel  wParam high word = signed delta (120 a notch), lParam = packPoint(screen x, y)
//   kKeyDown     wParam = the key's kVk... code; to the window holding the keyboard (captureKeyboard)
//   kCaptureChanged  the mouse capture went from this window to another or none
//
// On X11 messages are delivered only from pumpEvents(), which an editor calls
// from its idle call and from modal drag loops; each window tree made inside
// a foreign parent has its own display connection. On Windows the system
// delivers them from the host's message loop and pumpEvents() does nothing.
// A window belongs to the thread that made it (on X11, the thread that made
// its tree), as hosts may give each plug-in window a thread of its own: its
// messages arrive on that thread only, and the calls for it belong there,
// except invalidateRect and the plain reads (isWindow, nativeWindow,
// userData, clientSize, windowScale), which any thread may make. On X11 a
// call for a window of another thread does nothing; capture is per thread,
// as on Win32.
//
// A window may have a scale: each of its pixels is then a scale x scale
// square of the screen's. Everything said of the window is in its own pixels
// (client sizes, message coordinates, paint areas, invalidated and presented
// rectangles, cursor positions, clientToScreen's input); only the x, y of
// createWindow and setWindowRect are in the parent's or the screen's pixels.
// present enlarges the picture, nearest neighbour.
#pragma once

#include <cstdint>

#include "platform/Surface.h"

#if defined(_WIN32) && !defined(_WIN64)
#define PLATFORM_CALLBACK __stdcall
#else
#define PLATFORM_CALLBACK
#endif

namespace platform {

// A window: the HWND itself on Windows; on X11 an identifier that is never
// reused, so calls with a handle of a window that is gone are harmless no-ops.
struct WindowTag;
typedef WindowTag* WindowHandle;

// A window of the system that is not ours: an HWND on Windows, an X11 Window
// id (cast through uintptr_t) on Linux.
typedef void* NativeWindow;

typedef uintptr_t WParam;
typedef intptr_t LParam;
typedef intptr_t MessageResult;

// Same calling convention and argument sizes as a Win32 WNDPROC.
typedef MessageResult(PLATFORM_CALLBACK* WindowProcedure)(WindowHandle window, unsigned int message,
                                                          WParam wParam, LParam lParam);

enum : unsigned int {
    kCreate = 0x0001,
    kDestroy = 0x0002,
    kSize = 0x0005,
    kPaint = 0x000F,
    kClose = 0x0010,
    kMouseMove = 0x0200,
    kLButtonDown = 0x0201,
    kLButtonUp = 0x0202,
    kRButtonDown = 0x0204,
    kRButtonUp = 0x0205,
    kMButtonDown = 0x0207,
    kMButtonUp = 0x0208,
    kMouseWheel = 0x020A,
    kKeyDown = 0x0100,
    kCaptureChanged = 0x0215,
};

// The keys of kKeyDown messages that the X11 back end reports (Win32 VK_*);
// Windows reports every key with its own code.
enum : WParam {
    kVkReturn = 0x0D,
    kVkEscape = 0x1B,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
};

enum : WParam { kSizeRestored = 0, kSizeMinimised = 1 };

// Button and modifier flags of mouse messages and of asyncInputState (Win32 MK_*).
enum : unsigned int {
    kMkLButton = 0x0001,
    kMkRButton = 0x0002,
    kMkShift = 0x0004,
    kMkControl = 0x0008,
    kMkMButton = 0x0010,
    kMkAlt = 0x1000, // asyncInputState only: mouse messages never carry it
};

// Two signed 16-bit coordinates in one parameter, x in the low word.
inline LParam packPoint(int x, int y)
{
    return (LParam)(uint32_t)(((uint32_t)(uint16_t)(int16_t)y << 16) | (uint16_t)(int16_t)x);
}
inline int pointX(LParam p) { return (int16_t)(uint16_t)((uint32_t)p & 0xFFFF); }
inline int pointY(LParam p) { return (int16_t)(uint16_t)(((uint32_t)p >> 16) & 0xFFFF); }
// The same words read unsigned, as some message tables ask.
inline unsigned lowWord(uintptr_t v) { return (unsigned)(v & 0xFFFF); }
inline unsigned highWord(uintptr_t v) { return (unsigned)((v >> 16) & 0xFFFF); }

enum class WindowKind {
    kChild,    // inside the parent (Win32 WS_CHILD); x, y relative to the parent's client area
    kTopLevel, // a captioned frame (WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_CLIPCHILDREN); no parent
    kPopup,    // borderless, above everything (WS_POPUP; X11 override-redirect); x, y on the screen;
               // the parent, if given, owns it
};

// Registers a class for `module` (the library's module handle; null: the
// program itself). False when the name is taken or the system refuses. No
// class outlives the procedure it points to: on Windows a class registered
// here is unregistered when this library unloads, after its remaining windows
// have been destroyed; on X11 classes live in the library's own tables, and a
// library that has opened a window stays loaded until the process ends.
bool registerWindowClass(const char* name, WindowProcedure procedure, void* module);
// Unregisters a class with no windows left. False when it has windows or is unknown.
bool unregisterWindowClass(const char* name, void* module);

constexpr int kMaxWindowScale = 4;

// Creates a hidden window of a registered class whose client area is
// width x height of its own pixels at (x, y), each pixel scale x scale of
// the screen's (1 ... kMaxWindowScale). Null when the class is unknown, the
// parent is missing for a child, the scale or a size is out of range, or the
// system fails.
WindowHandle createWindow(const char* className, void* module, WindowKind kind, NativeWindow parent, int x, int y,
                          int width, int height, int scale = 1);
// Sends kDestroy, destroys the window and its children; afterwards the handle is dead.
void destroyWindow(WindowHandle window);
bool isWindow(WindowHandle window);
// The system's window, to hand to a plug-in or to a child's createWindow.
NativeWindow nativeWindow(WindowHandle window);

// One pointer-sized slot for the owner; 0 until set. Clear it before the
// owner goes so later messages find nothing.
void setUserData(WindowHandle window, void* data);
void* userData(WindowHandle window);

void showWindow(WindowHandle window);
// Moves and resizes the client area (coordinates as for createWindow); sends kSize.
void setWindowRect(WindowHandle window, int x, int y, int width, int height);
// The client area's size.
bool clientSize(WindowHandle window, int& width, int& height);
// The window's scale; 0 for a window that is gone.
int windowScale(WindowHandle window);
// Client coordinates to screen coordinates.
bool clientToScreen(WindowHandle window, int& x, int& y);
// The part of the screen that windows may cover (Windows: the work area of
// the monitor nearest the window; X11: the window's screen), in screen pixels.
bool screenArea(WindowHandle window, IntRect& area);

// The scale for an editor's windows inside `parent` (null: before there is
// one): the environment variable VANDREL_EDITOR_SCALE when it holds "1" or
// "2"; otherwise 2 where the system's resolution setting is 144 dots per inch
// or more (X11: the Xft.dpi resource of the display, read once per process;
// Windows: the DPI of the parent window, or of the system without one), and
// 1 where it is lower or there is none.
int editorScale(NativeWindow parent);

// Asks for a kPaint covering r (client coordinates; null: everything). The
// erase flag is passed to the system; no class here paints a background.
// Safe from any thread.
void invalidateRect(WindowHandle window, const IntRect* r, bool erase);
// Delivers a pending kPaint now, if the window has one.
void updateWindow(WindowHandle window);

// Inside kPaint: the area to repaint, in client coordinates. endPaint marks it
// painted. A kPaint handled without them is marked painted by defaultProcedure.
IntRect beginPaint(WindowHandle window);
void endPaint(WindowHandle window);
// Copies sourceRect of the surface to (destX, destY) of the client area in
// one operation (Win32 SetDIBitsToDevice, X11 XPutImage); inside or outside a
// paint. False when nothing could be shown.
bool present(WindowHandle window, const Surface& surface, const IntRect& sourceRect, int destX, int destY);

// What a procedure returns for messages it does not handle; itself the
// procedure of a class that handles nothing (a plain host window).
MessageResult PLATFORM_CALLBACK defaultProcedure(WindowHandle window, unsigned int message, WParam wParam,
                                                 LParam lParam);

// Sends the mouse input to this window (Win32 SetCapture; X11 pointer grab)
// until releaseCapture, even outside it.
// The window losing the capture gets kCaptureChanged.
void setCapture(WindowHandle window);
void releaseCapture();
WindowHandle captureWindow();

// Sends the key presses of the thread's user to this window as kKeyDown
// (Windows: the keyboard focus, given back to the window that had it on
// release; X11: a keyboard grab), until releaseKeyboard or the window goes.
void captureKeyboard(WindowHandle window);
void releaseKeyboard();

// The cursor position in the window's client coordinates, now.
bool cursorPosition(WindowHandle window, int& x, int& y);
// kMk... flags of the buttons and modifier keys held at this moment, read from
// the system rather than from a message (Win32 GetAsyncKeyState). On X11 the
// window names the connection to ask; null asks any open one.
unsigned int asyncInputState(WindowHandle window);

// X11: handles every event waiting on the calling thread's connections of this
// library and delivers their pending paints; never blocks. Windows: nothing
// (the host's loop delivers).
void pumpEvents();

} // namespace platform
