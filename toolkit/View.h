// The view tree, root views that own a system window of the class
// "lsWindow", mouse capture through trackers, and the factory editors use.
// Everything here runs on the user-interface thread that made the root view
// (the drawing thread), except noteRepaint, which any thread may call.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "framework/Collections.h"
#include "toolkit/DrawContext.h"
#include "toolkit/Graphics.h"

namespace toolkit {

class RootView;

// Not counted: release destroys the view, and with it its children.
class View : public BaseObject {
public:
    // How a child follows its parent's size changes: horizontal in bits 0-1, vertical in bits 2-3.
    enum Anchor : int32_t {
        kMoveRight = 1,
        kCentreHorizontally = 2,
        kStretchHorizontally = 3,
        kMoveDown = 4,
        kCentreVertically = 8,
        kStretchVertically = 12,
    };

    View();
    explicit View(const Rect& r);
    ~View() override;

    // Controls listen to their parameters only while they are whole and inside
    // a root view's tree, so a change told on another thread never meets a view
    // that is still being built or already being taken apart: release first
    // unbinds every control of the tree, then destroys it.
    void release() override;

    // The view takes over the child; null is ignored. Returns the child. A child
    // that joins a root view's tree binds the controls it holds.
    virtual View* addChild(View* child);
    virtual RootView* getRoot();
    virtual void setVisible(bool flag);
    virtual void invalidate();
    // r in this view's coordinates.
    virtual void invalidateRect(const Rect& r);
    // Draws the children in insertion order, each with the context's origin on its top-left corner.
    virtual void draw(DrawContext& ctx);
    virtual void resized(const Rect& oldRect);
    // p in this view's coordinates; offered to the children from the last added,
    // edges included. True when one took the press.
    virtual bool mouseDown(const Point& p);
    virtual void visibilityChanged(bool flag);
    virtual void localToWindow(Point& p);
    // The mouse position now, in this view's coordinates.
    virtual void getMousePosition(Point& p);

    // Stores r and lays out the children when r differs from the current rect.
    void setRect(const Rect& r);
    const Rect& rect() const { return rect_; }
    int32_t width() const { return rect_.width(); }
    int32_t height() const { return rect_.height(); }
    View* parent() const { return parent_; }
    int32_t anchors() const { return anchors_; }
    void setAnchors(int32_t anchors) { anchors_ = anchors; }

protected:
    // Destroys the children now, while this view is still whole.
    void removeChildren();
    // This view's own part of binding its tree: a control starts (true) or
    // stops (false) listening to its parameter. On the user-interface thread.
    virtual void setBound(bool) {}
    // This view's own part of RootView::repaintNoted.
    virtual void repaintIfNoted() {}

private:
    friend class RootView;
    // This view and all below it.
    void bindTree(bool bound);
    void repaintNotedTree();

    View* parent_ = nullptr;
    ObjectList children_; // owns its items
    Rect rect_;
    int32_t anchors_ = 0;
};

// Receives the mouse moves of a root view that holds the capture for it.
class MouseTracker {
public:
    // False ends the tracking.
    virtual bool track(const Point& p) = 0;
    // Destroys the tracker.
    virtual void dispose() = 0;

protected:
    virtual ~MouseTracker() = default;
};

// The root of a tree. Its rect lies in the coordinates of its system window's
// parent; its own coordinates are the window's client coordinates. When it is
// destroyed it unlinks itself from its window and destroys the window, so no
// later message can reach it.
class RootView : public View {
public:
    // Without a system window (FrameWindow and ChildWindow make one).
    explicit RootView(const Rect& r);
    ~RootView() override;

    RootView* getRoot() override { return this; }
    // Shows the system window whatever the flag, which only reaches visibilityChanged.
    void setVisible(bool flag) override;
    // Marks r (client coordinates) for repainting with background erase.
    void invalidateRect(const Rect& r) override;
    void localToWindow(Point& p) override { p = Point(0, 0); }
    // The cursor position in client coordinates; (0, 0) without a window.
    void getMousePosition(Point& p) override;

    // Destroys the view when canClose allows.
    virtual void closeView();
    virtual bool canClose() { return true; }
    // Ends the present tracking (releasing the capture) and starts tracking
    // with t, capturing the mouse, unless t is null.
    virtual void setTracker(MouseTracker* t);

    MouseTracker* tracker() const { return tracker_; }
    platform::WindowHandle window() const { return window_; }
    // The system destroyed the window (with its parent): forget it.
    void windowDestroyed();

    bool onDrawingThread() const { return std::this_thread::get_id() == drawingThread_; }
    // Any thread: a view of the tree has noted a repaint for the next repaintNoted.
    void noteRepaint() { repaintsNoted_.store(true, std::memory_order_release); }
    // On the drawing thread (the editor's idle): the noted repaints are asked for.
    void repaintNoted();

protected:
    // Creates the hidden system window of this view's rect, at the editor
    // scale of the parent (platform::editorScale), and links it to the view.
    void createSystemWindow(platform::WindowKind kind, platform::NativeWindow parent);

private:
    MouseTracker* tracker_ = nullptr;
    platform::WindowHandle window_ = nullptr;
    const std::thread::id drawingThread_ = std::this_thread::get_id();
    std::atomic<bool> repaintsNoted_{false};
};

// A top-level window with a caption, a system menu and a sizing frame.
class FrameWindow : public RootView {
public:
    explicit FrameWindow(const Rect& r);
};

// A window inside a host-supplied parent. Its lifetime is its owner's (an
// editor closes it), so a close request does not destroy it.
class ChildWindow : public RootView {
public:
    ChildWindow(const Rect& r, platform::NativeWindow parent);
    bool canClose() override { return false; }
};

// The library's one factory of root views and bitmaps.
class WindowFactory {
public:
    // A ChildWindow inside parent when one is given, else a FrameWindow; null
    // when the view cannot be allocated.
    virtual RootView* createWindow(const Rect& r, int32_t ignored, platform::NativeWindow parent);
    // A new bitmap (count 1) of the library's resource; null when it cannot be allocated.
    virtual Bitmap* loadBitmap(int32_t resourceId);

    static WindowFactory& instance();
};

// The procedure of the class "lsWindow", registered by the first root view
// that makes a window.
platform::MessageResult PLATFORM_CALLBACK windowProcedure(platform::WindowHandle window, unsigned int message,
                                                          platform::WParam wParam, platform::LParam lParam);

} // namespace toolkit
