// The frame: the root of an editor's views, a child window inside the
// host's window. It paints its views into its own surface and shows the
// changed part of it in one piece; presses go to the view under the pointer.
// The top floor of the kit: it answers what the views ask of it
// (CFrameServices) and asks its editor the rest.
#pragma once

#include "View.h"
#include "platform/Surface.h"
#include "platform/Window.h"
#include "shell/AEffect.h"

// What a frame asks of the editor it belongs to; AEffGUIEditor answers.
class CFrameOwner {
public:
    // The editor's idle work: the window's events, a posted update, redraws.
    virtual void idle() = 0;
    virtual bool beginEdit(VstInt32 index) = 0;
    virtual bool endEdit(VstInt32 index) = 0;
    virtual VstInt32 getKnobMode() const = 0;

protected:
    ~CFrameOwner() {}
};

class CFrame : public CViewContainer, public CFrameServices {
public:
    // systemWindow is the host's window (HWND or X11 window id); null makes a
    // frame without a window, which draws into its surface all the same. The
    // window has the editor scale of the host's window (platform::editorScale).
    CFrame(const CRect& size, void* systemWindow, CFrameOwner* editor);
    ~CFrame() override;

    // False when a window was asked for and could not be made, or the
    // surface could not be had.
    bool isOpen() const { return surfaceReady && (!systemWindow || window); }
    void* getSystemWindow() const { return systemWindow; }
    platform::WindowHandle getWindow() const override { return window; }
    // Screen pixels per frame pixel, each way: 1 without a window.
    long getScale() const;
    const platform::Surface& getSurface() const { return pixels; }

    // Redraws the dirty views and shows what changed.
    void idle();
    void doIdleStuff() override;
    void redrawRect(const CRect& rect) override;
    // Paints everything again and shows it.
    void redraw();

    bool beginEdit(long index) override;
    bool endEdit(long index) override;
    long getKnobMode() const override;
    CScreenPlace getScreenPlace() const override;
    // The window takes the keyboard while a view has the focus.
    void setFocusView(CView* view) override;
    CView* getFocusView() const override { return focusView; }

    // The pointer (frame coordinates) and CButton bits now: the window's,
    // unless a source is set (tests drive drags through one).
    void location(CPoint& where) override;
    long buttons() override;
    void setPointerSource(CPointerSource* source) { pointerSource = source; }

    // A press at where (frame coordinates) with CButton bits, as the window
    // reports it. Ignored while a view tracks a drag; while a view has the
    // focus, it only takes the focus away.
    void mouseDown(const CPoint& where, long buttons);
    // A key the window heard, for the focus view.
    bool keyDown(unsigned int key);

    // The window's paint request.
    void paint(const platform::IntRect& area);

protected:
    CPoint origin() const override { return CPoint(0, 0); }

private:
    void redrawDirty();
    void present();

    CFrameOwner* editor;
    void* systemWindow;
    platform::WindowHandle window;
    platform::Surface pixels;
    bool surfaceReady;
    CRect damage;
    bool tracking;
    CPointerSource* pointerSource;
    CView* focusView;
};
