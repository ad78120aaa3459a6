// Views of the editor kit: a rectangle that draws itself and may take the
// mouse, and containers that group views in their own coordinates, and what
// they ask of the frame they are shown in.
#pragma once

#include <atomic>

#include "Bitmap.h"
#include "DrawContext.h"
#include "KitTypes.h"
#include "platform/Window.h"

class CView;
class CViewContainer;

// Where a frame lies on the screen, for pop-ups: the part of the screen they
// may cover and the frame's (0, 0) on it, in screen pixels, and how many
// screen pixels each frame pixel takes. A frame without a window is a screen
// of its own size at scale 1.
struct CScreenPlace {
    CRect screen;
    CPoint origin;
    long scale;
};

// What the views inside a frame ask of it; the frame (Frame.h) answers.
class CFrameServices : public CPointerSource {
public:
    // Repaints a part of the frame (frame coordinates) now; shown at the next idle.
    virtual void redrawRect(const CRect& rect) = 0;
    // What a view tracking a drag calls on every step: the editor's idle work
    // (events, updates, redraws), then a short pause when there is a window.
    virtual void doIdleStuff() = 0;
    // Drags tell the host they start and end (with the parameter's index).
    virtual bool beginEdit(long index) = 0;
    virtual bool endEdit(long index) = 0;
    // How knobs follow a drag (CKnobMode), as the host chose.
    virtual long getKnobMode() const = 0;
    // The frame's window, null without one; pop-ups are its own.
    virtual platform::WindowHandle getWindow() const = 0;
    virtual CScreenPlace getScreenPlace() const = 0;
    // The view that hears the keys (onKeyDown) and loses them (looseFocus)
    // when another takes them, a press reaches the frame, or null is set.
    virtual void setFocusView(CView* view) = 0;
    virtual CView* getFocusView() const = 0;

protected:
    ~CFrameServices() {}
};

class CView : public CReferenceCounter {
public:
    // size is in the coordinates of the container the view goes into.
    explicit CView(const CRect& size);
    ~CView() override;

    // Paints the background bitmap over the view and marks it clean.
    virtual void draw(CDrawContext* context);
    // A press of the mouse at where (the context's coordinates); buttons -1
    // asks the context. Views that track a drag stay in a loop here until the
    // release, as the kit's controls always have: the host's idle call does
    // not return meanwhile, and the loop pumps the window's events itself.
    virtual void mouse(CDrawContext* context, CPoint& where, long buttons = -1);
    // Redraws the view now if it is dirty.
    virtual void update(CDrawContext* context);
    // The focus view (CFrameServices::setFocusView): a key (platform::kVk...)
    // it takes, and the end of its focus.
    virtual bool onKeyDown(unsigned int key)
    {
        (void)key;
        return false;
    }
    virtual void looseFocus() {}

    // Safe from any thread: the drawing itself waits for the next idle.
    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool state = true) { dirty = state; }

    // Takes a reference to the bitmap and drops the one to the old bitmap.
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }
    // A transparent view paints nothing behind its content.
    void setTransparency(bool state) { transparencyEnabled = state; }
    // A view with the mouse off lets presses through to the views below it.
    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& rect);
    // The pointer in the coordinates of the view's rectangle.
    void getMouseLocation(CDrawContext* context, CPoint& where);

    CFrameServices* getFrame() const { return frame; }
    CViewContainer* getParentView() const { return parentView; }
    // The view's rectangle in the frame's coordinates.
    CRect getFrameRect() const;

    virtual bool isContainer() const { return false; }
    // Set by the container the view is added to.
    virtual void attached(CFrameServices* newFrame, CViewContainer* parent);

protected:
    // Draws the bitmap into rect from offset, leaving out its transparent
    // colour when the view is transparent.
    void drawBitmap(CDrawContext* context, CBitmap* bitmap, const CRect& rect,
                    const CPoint& offset = CPoint(0, 0)) const;
    // Whether a press is one of the left button on a view that takes the
    // mouse; buttons of -1 are read from the context first.
    bool isLeftPress(CDrawContext* context, long& buttons) const;

    CRect size;
    std::atomic<bool> dirty;
    bool mouseEnabled;
    bool transparencyEnabled;
    CFrameServices* frame;
    CViewContainer* parentView;
    CBitmap* background;
};

class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrameServices* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    // Takes over the caller's reference to the view. False when there is no
    // room for it; the view is then released.
    bool addView(CView* view);
    // Takes the view out; withForget also drops the container's reference.
    bool removeView(CView* view, bool withForget = true);
    void removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    long getNbViews() const { return count; }
    CView* getView(long index) const { return index >= 0 && index < count ? views[index] : nullptr; }

    // Painted where there is no background bitmap (black until set).
    void setBackgroundColor(const CColor& color) { backgroundColor = color; }

    void draw(CDrawContext* context) override;
    // Passes the press to the topmost view under the pointer that takes the mouse.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    // Dirty when marked so or when any view inside is.
    bool isDirty() const override;
    bool isContainer() const override { return true; }
    void attached(CFrameServices* newFrame, CViewContainer* parent) override;

    // Paints the part rect (this container's own coordinates) of the
    // background and of every view inside that meets it.
    void drawRect(CDrawContext* context, const CRect& rect);

    // Hands each part that needs redrawing, in frame coordinates, to the sink.
    template <class Sink>
    void collectDirty(const CPoint& origin, Sink& sink) const;

protected:
    // The container's view of a press, in its own coordinates.
    void mouseInside(CDrawContext* context, CPoint& where, long buttons);
    // Where this container's (0, 0) lies in its parent's coordinates.
    virtual CPoint origin() const { return CPoint(size.left, size.top); }

    CView** views;
    long count;
    long capacity;
    CColor backgroundColor;
};

template <class Sink>
void CViewContainer::collectDirty(const CPoint& from, Sink& sink) const
{
    if (CView::isDirty()) {
        CRect whole(0, 0, size.width(), size.height());
        sink(whole.offset(from.h, from.v));
        return;
    }
    for (long i = 0; i < count; ++i) {
        CView* view = views[i];
        if (view->isContainer()) {
            const CViewContainer* inner = static_cast<const CViewContainer*>(view);
            const CPoint at = inner->origin();
            inner->collectDirty(CPoint(from.h + at.h, from.v + at.v), sink);
        } else if (view->isDirty()) {
            CRect rect = view->getViewSize();
            sink(rect.offset(from.h, from.v));
        }
    }
}
