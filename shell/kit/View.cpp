/*
 * Keeps views in a tree and passes drawing, presses and redraws through it. A view's rectangle is
 * relative to its container: containers shift the context's offset while their children draw or
 * take a press, and getFrameRect() adds the positions up for the frame. Changes mark a view dirty,
 * and update() has it redrawn by the frame, or draws it directly when there is none.
 */
#include "View.h"

#include <new>


CView::CView(const CRect& size)
    : size(size), dirty(false), mouseEnabled(true), transparencyEnabled(false), frame(nullptr), parentView(nullptr),
      background(nullptr)
{
}

CView::~CView()
{
    if (background)
        background->forget();
}

void CView::draw(CDrawContext* context)
{
    drawBitmap(context, background, size);
    setDirty(false);
}

void CView::drawBitmap(CDrawContext* context, CBitmap* bitmap, const CRect& rect, const CPoint& offset) const
{
    if (!bitmap)
        return;
    if (transparencyEnabled)
        bitmap->drawTransparent(context, rect, offset);
    else
        bitmap->draw(context, rect, offset);
}

bool CView::isLeftPress(CDrawContext* context, long& buttons) const
{
    if (!mouseEnabled)
        return false;
    // -1 stands for buttons not given, so they are read from the context, which must then exist.
    // The caller gets the value back through the reference.
    if (buttons == -1)
        buttons = context->getMouseButtons();
    return (buttons & kLButton) != 0;
}

void CView::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    (void)context; (void)where; (void)buttons;
}

void CView::update(CDrawContext* context)
{
    if (!isDirty())
        return;
    if (frame)
        frame->redrawRect(getFrameRect());
    else {
        // The flag is cleared again after draw() because an override may not do it.
        draw(context);
        setDirty(false);
    }
}

void CView::setBackground(CBitmap* bitmap)
{
    // The new bitmap is remembered before the old one is forgotten: if both are the same, the
    // other order could give up its last reference.
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    setDirty();
}

void CView::setViewSize(const CRect& rect)
{
    size = rect;
    setDirty();
}

void CView::getMouseLocation(CDrawContext* context, CPoint& where)
{
    if (context)
        context->getMouseLocation(where);
}

CRect CView::getFrameRect() const
{
    // A view at left 5 in a container at left 20 of the frame comes out at 25.
    CRect rect = size;
    // Up to the frame, the container without a parent, which is at (0, 0).
    for (const CViewContainer* p = parentView; p && p->getParentView(); p = p->getParentView())
        rect.offset(p->getViewSize().left, p->getViewSize().top);
    return rect;
}

void CView::attached(CFrameServices* newFrame, CViewContainer* parent)
{
    frame = newFrame;
    parentView = parent;
}

CViewContainer::CViewContainer(const CRect& size, CFrameServices* frame, CBitmap* background)
    : CView(size), views(nullptr), count(0), capacity(0), backgroundColor(kBlackCColor)
{
    // Set before any view is added, since addView() hands this frame on to the children.
    this->frame = frame;
    if (background)
        setBackground(background);
}

CViewContainer::~CViewContainer()
{
    removeAll();
    delete[] views;
}

// Takes over the caller's reference to the view, even on failure: without memory for the list the
// view is forgotten, so the caller must not use it after false.
bool CViewContainer::addView(CView* view)
{
    if (!view)
        return false;
    if (count == capacity) {
        // Room starts at 16 and doubles. The old array stays in place until the new one is filled,
        // so a failed allocation leaves the container as it was.
        const long grown = capacity ? capacity * 2 : 16;
        CView** room = new (std::nothrow) CView*[grown];
        if (!room) {
            view->forget();
            return false;
        }
        for (long i = 0; i < count; ++i)
            room[i] = views[i];
        delete[] views;
        views = room;
        capacity = grown;
    }
    views[count++] = view;
    view->attached(frame, this);
    view->setDirty();
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    for (long i = 0; i < count; ++i) {
        if (views[i] != view)
            continue;
        // Closing the gap keeps the order of the rest, which decides what is drawn on top and
        // which view gets a press.
        for (long j = i + 1; j < count; ++j)
            views[j - 1] = views[j];
        --count;
        setDirty();
        // The view is detached before forget(), which may delete it.
        view->attached(nullptr, nullptr);
        if (withForget)
            view->forget();
        return true;
    }
    return false;
}

void CViewContainer::removeAll(bool withForget)
{
    // Last added first, so views never outlive what they were added after.
    while (count > 0) {
        // The count drops first, so the container no longer lists the view while it is detached
        // and forgotten.
        CView* view = views[--count];
        view->attached(nullptr, nullptr);
        if (withForget)
            view->forget();
    }
}

bool CViewContainer::isChild(const CView* view) const
{
    for (long i = 0; i < count; ++i)
        if (views[i] == view)
            return true;
    return false;
}

void CViewContainer::attached(CFrameServices* newFrame, CViewContainer* parent)
{
    // Passes the frame down the whole subtree, so that views nested in a container gain or lose it
    // together with the container.
    CView::attached(newFrame, parent);
    for (long i = 0; i < count; ++i)
        views[i]->attached(newFrame, this);
}

bool CViewContainer::isDirty() const
{
    // A dirty child makes its containers report dirty, though their own flags stay unset.
    if (CView::isDirty())
        return true;
    for (long i = 0; i < count; ++i)
        if (views[i]->isDirty())
            return true;
    return false;
}

void CViewContainer::draw(CDrawContext* context)
{
    const CPoint at = origin();
    const CPoint savedOffset = context->getOffset();
    const CRect savedClip = context->getClipRect();
    // The clip is in surface coordinates: offset 20, origin 5 and width 100 give 25 to 125.
    // Bounding it by the saved clip keeps a container from painting outside its parent.
    CRect area(savedOffset.h + at.h, savedOffset.v + at.v, savedOffset.h + at.h + size.width(),
               savedOffset.v + at.v + size.height());
    context->setClipRect(area.bound(savedClip));
    context->setOffset(CPoint(savedOffset.h + at.h, savedOffset.v + at.v));
    drawRect(context, CRect(0, 0, size.width(), size.height()));
    context->setOffset(savedOffset);
    context->setClipRect(savedClip);
    setDirty(false);
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& rect)
{
    const CRect savedClip = context->getClipRect();
    const CPoint offset = context->getOffset();
    // The rectangle comes in the container's own coordinates, so it is cut to the container's size
    // and then moved by the offset to match the clip.
    CRect area = rect;
    area.bound(CRect(0, 0, size.width(), size.height()));
    area.offset(offset.h, offset.v);
    context->setClipRect(area.bound(savedClip));

    // The background is drawn as a whole and the clip cuts it to the area asked for.
    const CRect whole(0, 0, size.width(), size.height());
    if (background)
        background->draw(context, whole);
    else if (!transparencyEnabled) {
        context->setFillColor(backgroundColor);
        context->fillRect(whole);
    }
    // Later views are painted over earlier ones. One that overlaps the area draws itself in full,
    // within the clip.
    for (long i = 0; i < count; ++i) {
        CView* view = views[i];
        if (!view->getViewSize().rectOverlap(rect))
            continue;
        view->draw(context);
        view->setDirty(false);
    }
    context->setClipRect(savedClip);
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    const CPoint at = origin();
    const CPoint savedOffset = context->getOffset();
    context->setOffset(CPoint(savedOffset.h + at.h, savedOffset.v + at.v));
    // The child works on a copy, so changes it makes to the point do not reach the caller.
    CPoint local(where.h - at.h, where.v - at.v);
    mouseInside(context, local, buttons);
    context->setOffset(savedOffset);
}

void CViewContainer::mouseInside(CDrawContext* context, CPoint& where, long buttons)
{
    // Runs against the drawing order, so the topmost view gets the press. Views with the mouse
    // disabled are passed over, which lets the press through to one beneath; a point on no view
    // does nothing.
    for (long i = count - 1; i >= 0; --i) {
        CView* view = views[i];
        if (view->getMouseEnabled() && view->getViewSize().pointInside(where)) {
            view->mouse(context, where, buttons);
            return;
        }
    }
}
