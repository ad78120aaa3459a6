// What a host program (fxhost) and tests need beyond the window layer:
// user-like mouse and key input (X11: the XTest extension, so pointer
// queries and grabs see it; Windows: SendInput and SetCursorPos), reading
// back what a window shows, and running the thread's message queue. Not for
// plug-ins: it lives in its own library, vandrel_platform_host.
#pragma once

#include <vector>

#include "platform/Surface.h"
#include "platform/Window.h"

namespace platform {

enum class MouseButton { kLeft, kRight, kMiddle };
// Modifiers, and the keys that move through and close a pop-up menu.
enum class Key { kShift, kControl, kAlt, kReturn, kEscape, kLeft, kUp, kRight, kDown };

// Sends input as a user's hand would, to whatever window is under the pointer.
// Each injector has its own system connection, so it may run on a thread of
// its own while the user-interface thread is busy in a drag loop.
class InputInjector {
public:
    InputInjector();
    ~InputInjector();
    InputInjector(const InputInjector&) = delete;
    InputInjector& operator=(const InputInjector&) = delete;

    // False (with every call failing) when the system offers no input injection.
    bool available() const;
    // Moves the pointer to a point given in screen coordinates.
    bool moveTo(int screenX, int screenY);
    bool button(MouseButton which, bool down);
    bool key(Key which, bool down);

private:
    void* connection_ = nullptr;
};

// Reads what the window's client area shows on the screen, children
// included, into `out`: its width x height times its scale, in screen pixels.
bool readWindowPixels(WindowHandle window, Surface& out);
// Reads what the screen shows in `area` (screen pixels, inside the screen).
bool readScreenPixels(const IntRect& area, Surface& out);

// How many windows the system has inside this one's client area now (its
// direct children), whoever made them: what a plug-in's editor left behind.
// -1 when the system cannot tell.
int childWindowCount(WindowHandle window);

// Dispatches every message waiting for this thread's windows and returns at
// once (Windows: the PeekMessage loop a host runs; X11: pumpEvents).
void dispatchThreadMessages();

// The pop-up windows shown now, in screen pixels: on X11 every mapped
// override-redirect window of the screen, on Windows the visible pop-up
// windows of the calling thread (an editor's menus are made on its thread).
std::vector<IntRect> shownPopups();

// Asks the editors of this suite's plug-ins in this process for a scale (1
// or 2) through the variable platform::editorScale reads; false when the
// system refuses.
bool setEditorScaleVariable(int scale);

} // namespace platform
