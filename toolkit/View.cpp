/*
 * Runs a tree of views inside a system window. The window procedure finds the root view in the
 * window's user data and turns messages into calls: painting and presses travel from the root down
 * through the children, while repaint requests climb to the root with the offsets added. Size
 * changes go through setRect and resized, level by level. A root view owns its window and the one
 * active mouse tracker, and clears the user data before it lets go of the window. Joining a rooted
 * tree binds a view; release unbinds the whole tree before deleting it.
 */
#include "toolkit/View.h"

#include <mutex>
#include <new>

#include "shell/Module.h"

namespace toolkit {

namespace {

const char kClassName[] = "lsWindow";

// One attempt per library load, by whichever editor's thread comes first.
// The platform layer sees to it that no class outlives the procedure it
// points to (registerWindowClass).
struct ClassRegistration {
    std::once_flag attempt;
    bool registered = false;
    void* module = nullptr;

    bool ensure()
    {
        // A second thread waits here until the first attempt has ended, so it reads finished
        // values of registered and module. A refused registration is not tried again.
        std::call_once(attempt, [this] {
            module = shell::PluginModule::instance().handle();
            registered = platform::registerWindowClass(kClassName, windowProcedure, module);
        });
        return registered;
    }
} registration;

WindowFactory factory;

View* childOf(const ObjectList::Node* node) { return static_cast<View*>(node->element); }

// Takes x from the low word and y from the high word: 0x00640032 becomes (50, 100).
Point messagePoint(platform::LParam lParam)
{
    return Point((int32_t)platform::lowWord((uintptr_t)lParam), (int32_t)platform::highWord((uintptr_t)lParam));
}

} // namespace

// View

View::View() { children_.setOwnsItems(true); }

View::View(const Rect& r) : rect_(r) { children_.setOwnsItems(true); }

View::~View() = default;

void View::release()
{
    // Must come before the delete: once destructors run, the virtual setBound no longer reaches
    // the override of a derived class.
    bindTree(false);
    delete this;
}

void View::removeChildren() { children_.removeAll(); }

void View::bindTree(bool bound)
{
    setBound(bound);
    for (const ObjectList::Node* node = children_.head(); node; node = node->next)
        childOf(node)->bindTree(bound);
}

void View::repaintNotedTree()
{
    repaintIfNoted();
    for (const ObjectList::Node* node = children_.head(); node; node = node->next)
        childOf(node)->repaintNotedTree();
}

View* View::addChild(View* child)
{
    if (!child)
        return nullptr;
    child->parent_ = this;
    // add returns the new count, so an unchanged count means that nothing was stored.
    const int32_t before = children_.count();
    if (children_.add(child) == before)
        return nullptr; // a child that could not be stored is gone
    // Bound last: a change told from now on finds every link up to the root in place.
    if (getRoot())
        child->bindTree(true);
    return child;
}

// Climbs the parents until RootView's override returns itself. A tree without a root view yields
// null, and its repaint requests are dropped.
RootView* View::getRoot() { return parent_ ? parent_->getRoot() : nullptr; }

void View::setVisible(bool flag) { visibilityChanged(flag); }

void View::invalidate() { invalidateRect(Rect(0, 0, width(), height())); }

void View::invalidateRect(const Rect& r)
{
    RootView* root = getRoot();
    if (!root)
        return;
    // Starting from (0, 0), localToWindow sums the offsets up to the root. For a view at (10, 20)
    // in a panel at (100, 50), the rect (0, 0, 5, 5) becomes (110, 70, 115, 75).
    Point o;
    localToWindow(o);
    root->invalidateRect(Rect(r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y));
}

void View::draw(DrawContext& ctx)
{
    // Each child is placed from this saved origin, not from where its sibling left the context,
    // and the caller gets the origin back at the end.
    const Point o = ctx.getOrigin();
    for (const ObjectList::Node* node = children_.head(); node; node = node->next) {
        View* child = childOf(node);
        ctx.setOrigin(o.x + child->rect_.left, o.y + child->rect_.top);
        child->draw(ctx);
    }
    ctx.setOrigin(o.x, o.y);
}

// Called with the new rect already stored. If the width grows from 100 to 140, a child spanning 10
// to 30 moves to 50 to 70, is centred at 60 to 80, or stretches to 10 to 70. The child's setRect
// carries the change on to its own children.
void View::resized(const Rect& oldRect)
{
    const int32_t dW = width() - oldRect.width();
    const int32_t dH = height() - oldRect.height();
    for (const ObjectList::Node* node = children_.head(); node; node = node->next) {
        View* child = childOf(node);
        Rect r = child->rect_;
        switch (child->anchors_ & 3) {
        case 1:
            r.left += dW;
            r.right += dW;
            break;
        case 2: {
            const int32_t w = r.right - r.left;
            r.left = (width() - w) / 2;
            r.right = r.left + w;
            break;
        }
        case 3: r.right += dW; break;
        default: break;
        }
        // Shifted down, the vertical bits use the same codes as the horizontal ones:
        // kStretchVertically, 12, becomes 3.
        switch ((child->anchors_ >> 2) & 3) {
        case 1:
            r.top += dH;
            r.bottom += dH;
            break;
        case 2: {
            const int32_t h = r.bottom - r.top;
            r.top = (height() - h) / 2;
            r.bottom = r.top + h;
            break;
        }
        case 3: r.bottom += dH; break;
        default: break;
        }
        child->setRect(r);
    }
}

bool View::mouseDown(const Point& p)
{
    // Backwards because the last child is drawn on top. A child that returns false lets the press
    // go on to the siblings beneath it.
    for (ReverseListIterator it(children_); it.current(); it.advance()) {
        View* child = static_cast<View*>(it.current());
        const Rect& r = child->rect_;
        if (r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom &&
            child->mouseDown(Point(p.x - r.left, p.y - r.top)))
            return true;
    }
    return false;
}

void View::visibilityChanged(bool flag)
{
    for (const ObjectList::Node* node = children_.head(); node; node = node->next)
        childOf(node)->visibilityChanged(flag);
}

// The parent goes first because the root overwrites p with (0, 0); offsets added before that would
// be lost.
void View::localToWindow(Point& p)
{
    if (parent_)
        parent_->localToWindow(p);
    p.x += rect_.left;
    p.y += rect_.top;
}

void View::getMousePosition(Point& p)
{
    // The root supplies the cursor position, then each level subtracts its own corner on the way
    // back: (120, 80) in a child at (100, 50) becomes (20, 30).
    if (parent_)
        parent_->getMousePosition(p);
    else
        p = Point(0, 0);
    p.x -= rect_.left;
    p.y -= rect_.top;
}

void View::setRect(const Rect& r)
{
    if (r == rect_)
        return;
    const Rect old = rect_;
    // Stored before the call, since resized compares the old rect with the present width and
    // height.
    rect_ = r;
    resized(old);
}

// RootView

RootView::RootView(const Rect& r) : View(r) {}

RootView::~RootView()
{
    // The children go before the window they paint into.
    removeChildren();
    // The view a tracker refers to is already destroyed here, so a tracker's dispose must not use
    // it.
    setTracker(nullptr);
    if (window_) {
        platform::setUserData(window_, nullptr); // its last messages find no view
        platform::destroyWindow(window_);
        window_ = nullptr;
    }
}

void RootView::setVisible(bool flag)
{
    visibilityChanged(flag);
    if (window_)
        platform::showWindow(window_);
}

void RootView::invalidateRect(const Rect& r)
{
    if (!window_)
        return;
    const platform::IntRect area(r.left, r.top, r.right, r.bottom);
    platform::invalidateRect(window_, &area, true);
}

void RootView::repaintNoted()
{
    // The flag is cleared before the walk, so a note arriving meanwhile is kept for the next call.
    // The acquire pairs with the release in noteRepaint and makes the control's own earlier mark
    // visible.
    if (repaintsNoted_.exchange(false, std::memory_order_acquire))
        repaintNotedTree();
}

void RootView::getMousePosition(Point& p)
{
    int x = 0;
    int y = 0;
    if (window_ && platform::cursorPosition(window_, x, y))
        p = Point(x, y);
    else
        p = Point(0, 0);
}

void RootView::closeView()
{
    // release deletes this object, so neither this method nor its caller may use the view
    // afterwards.
    if (canClose())
        release();
}

// Takes over t. Setting the same tracker again changes nothing, so it is not disposed of while in
// use.
void RootView::setTracker(MouseTracker* t)
{
    if (t == tracker_)
        return;
    if (MouseTracker* old = tracker_) {
        // Cleared first, so that a call coming back in during the release or dispose finds no
        // tracker to end twice.
        tracker_ = nullptr;
        platform::releaseCapture();
        old->dispose();
    }
    tracker_ = t;
    if (t && window_)
        platform::setCapture(window_);
}

void RootView::windowDestroyed()
{
    setTracker(nullptr);
    if (window_)
        platform::setUserData(window_, nullptr);
    // With no handle left, the destructor will not destroy the window a second time. The view
    // itself lives on until its owner releases it.
    window_ = nullptr;
}

void RootView::createSystemWindow(platform::WindowKind kind, platform::NativeWindow parent)
{
    if (!registration.ensure())
        return;
    const Rect& r = rect();
    window_ = platform::createWindow(kClassName, registration.module, kind, parent, r.left, r.top, r.width(),
                                     r.height(), platform::editorScale(parent));
    // Linked only after creation, so messages sent while the window is being made find a null
    // view. On failure window_ stays null, which the other methods check for.
    if (window_)
        platform::setUserData(window_, this);
}

FrameWindow::FrameWindow(const Rect& r) : RootView(r) { createSystemWindow(platform::WindowKind::kTopLevel, nullptr); }

ChildWindow::ChildWindow(const Rect& r, platform::NativeWindow parent) : RootView(r)
{
    createSystemWindow(platform::WindowKind::kChild, parent);
}

// WindowFactory

RootView* WindowFactory::createWindow(const Rect& r, int32_t, platform::NativeWindow parent)
{
    if (parent)
        return new (std::nothrow) ChildWindow(r, parent);
    return new (std::nothrow) FrameWindow(r);
}

Bitmap* WindowFactory::loadBitmap(int32_t resourceId) { return new (std::nothrow) Bitmap(resourceId); }

WindowFactory& WindowFactory::instance() { return factory; }

// The window procedure

platform::MessageResult PLATFORM_CALLBACK windowProcedure(platform::WindowHandle window, unsigned int message,
                                                          platform::WParam wParam, platform::LParam lParam)
{
    RootView* view = static_cast<RootView*>(platform::userData(window));
    switch (message) {
    case platform::kCreate:
        return 0;
    case platform::kSize:
        // A minimised window keeps its last layout. Otherwise only the size is taken from the
        // message; the position stays as stored.
        if (view && wParam != platform::kSizeMinimised) {
            const Rect& r = view->rect();
            const Point size = messagePoint(lParam);
            view->setRect(Rect(r.left, r.top, r.left + size.x, r.top + size.y));
            view->invalidateRect(Rect(0, 0, view->width(), view->height()));
        }
        return 0;
    case platform::kPaint:
        if (!view)
            return platform::defaultProcedure(window, message, wParam, lParam);
        {
            // The whole tree is drawn off screen and copied in one step, so half-drawn states do
            // not show.
            DrawContext screen(window);
            OffscreenContext offscreen(window);
            view->draw(offscreen);
            offscreen.copyTo(screen);
        }
        return 0;
    case platform::kClose:
        // No quit message: the loop that runs this window is the host's.
        if (view)
            view->closeView();
        return 0;
    case platform::kDestroy:
        if (view)
            view->windowDestroyed();
        return platform::defaultProcedure(window, message, wParam, lParam);
    case platform::kMouseMove:
        if (view && view->tracker() && !view->tracker()->track(messagePoint(lParam)))
            view->setTracker(nullptr);
        return -1;
    case platform::kLButtonDown:
    case platform::kRButtonDown:
    case platform::kMButtonDown:
        if (view)
            view->mouseDown(messagePoint(lParam));
        return 0;
    case platform::kLButtonUp:
    case platform::kRButtonUp:
    case platform::kMButtonUp:
        // Releasing one button ends the drag, even if another is still held.
        if (view && view->tracker())
            view->setTracker(nullptr);
        return 0;
    default:
        return platform::defaultProcedure(window, message, wParam, lParam);
    }
}

} // namespace toolkit
