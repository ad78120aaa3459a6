// The frame: the root of an editor's views, a child window inside the
// host's window. It paints its views into its own surface and shows the
// changed part of it in one piece; presses go to the view under the pointer.
#pragma once

#include "View.h"
#include "platform/Surface.h"
#include "platform/Window.h"

class AEffGUIEditor;
class COptionMenu;

// Where a frame reads the pointer while a view tracks a drag: its window,
// unless a source is set (tests drive drags through one).
class CPointerSource {
public:
    virtual ~CPointerSource() {}
    // The pointer in frame coordinates.
    virtual void location(CPoint& where) = 0;
    // CButton bits of the buttons and modifier keys held now.
    virtual long buttons() = 0;
};

class CFrame : public CViewContainer {
public:
    // systemWindow is the host's window (HWND or X11 window id); null makes a
    // frame without a window, which draws into its surface all the same.
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor);
    ~CFrame() override;

    // False when a window was asked for and could not be made, or the
    // surface could not be had.
    bool isOpen() const { return surfaceReady && (!systemWindow || window); }
    AEffGUIEditor* getEditor() const { return editor; }
    void* getSystemWindow() const { return systemWindow; }
    platform::WindowHandle getWindow() const { return window; }
    const platform::Surface& getSurface() const { return pixels; }

    // Redraws the dirty views and shows what changed.
    void idle();
    // What a view tracking a drag calls on every step: the editor's idle work
    // (events, updates, redraws), then a short pause when there is a window.
    void doIdleStuff();
    // Repaints a part of the frame (frame coordinates) now; shown at the next idle.
    void redrawRect(const CRect& rect);
    // Paints everything again and shows it.
    void redraw();

    // Drags tell the host they start and end (with the parameter's index).
    bool beginEdit(long index);
    bool endEdit(long index);

    // The pointer (frame coordinates) and CButton bits now.
    void getCurrentMouseLocation(CPoint& where);
    long getCurrentMouseButtons();
    void setPointerSource(CPointerSource* source) { pointerSource = source; }

    // A press at where (frame coordinates) with CButton bits, as the window
    // reports it. Ignored while a view tracks a drag.
    void mouseDown(const CPoint& where, long buttons);

    // The pop-up list of an option menu: one at a time, placed below the
    // menu where it fits (else above), inside the frame.
    bool openMenu(COptionMenu* menu);
    void closeMenu();
    COptionMenu* getOpenMenu() const { return openedMenu; }
    const CRect& getMenuRect() const { return menuRect; }
    const platform::Surface& getMenuSurface() const { return menuPixels; }
    // Presses and moves on the pop-up, in frame coordinates.
    void menuPress(const CPoint& where);
    void menuHover(const CPoint& where);

    // The window's paint request.
    void paint(const platform::IntRect& area);
    // The pop-up's paint request.
    void paintMenu(const platform::IntRect& area);

protected:
    CPoint origin() const override { return CPoint(0, 0); }

private:
    void redrawDirty();
    void present();
    void drawMenu();
    long menuEntryAt(const CPoint& where) const;

    AEffGUIEditor* editor;
    void* systemWindow;
    platform::WindowHandle window;
    platform::Surface pixels;
    bool surfaceReady;
    CRect damage;
    bool tracking;
    CPointerSource* pointerSource;

    COptionMenu* openedMenu;
    platform::WindowHandle menuWindow;
    platform::Surface menuPixels;
    CRect menuRect;
    long menuRowHeight;
    long menuHighlight;
};
