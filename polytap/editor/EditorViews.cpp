/*
 * Draws the editor's own views and handles the mouse on the pad. The picture and the fixed text
 * only paint; the pad keeps two values from 0 to 1, turns them into the handle's corner when it
 * draws and works them out again from the mouse point when it is dragged. Both directions measure
 * the same travel, the pad's size less the handle's, so they must change together.
 */
#include "EditorViews.h"

#include "shell/DisplayText.h"
#include "shell/kit/DrawContext.h"

namespace {

// Where along a range of `span` pixels a position 0 ... 1 lies. Positions a
// host set outside 0 ... 1 (or not a number) are drawn at the nearer end, so
// the handle never paints over the neighbouring views.
long along(float position, long span)
{
    // The comparison is negated so that NaN, which fails it, also ends at 0.
    if (!(position > 0.0f) || span <= 0)
        return 0;
    if (position >= 1.0f)
        return span;
    // The fraction is cut off: 0.5 over a span of 35 gives 17.
    return (long)(position * (float)span);
}

} // namespace

// --- PictureView ----------------------------------------------------------------

PictureView::PictureView(const CRect& size, CBitmap* bitmap) : CView(size)
{
    setBackground(bitmap);
}

void PictureView::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size);
    setDirty(false);
}

// --- FixedTextDisplay -----------------------------------------------------------

FixedTextDisplay::FixedTextDisplay(const CRect& size, const char* initialText) : CParamDisplay(size, nullptr, 0)
{
    text[0] = 0;
    setText(initialText);
    setTransparency(true);
    setMouseEnabled(false);
}

void FixedTextDisplay::setText(const char* newText)
{
    shell::copyText(text, newText, kTextRoom - 1);
    setDirty();
}

void FixedTextDisplay::setValue(float newValue)
{
    (void)newValue;
}

void FixedTextDisplay::draw(CDrawContext* context)
{
    drawText(context, text);
    setDirty(false);
}

void FixedTextDisplay::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    (void)context; (void)where; (void)buttons;
}

// --- XYPad ----------------------------------------------------------------------

XYPad::XYPad(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handleBitmap)
    : CControl(size, listener, tag, background), offset(0, 0), handle(nullptr), x(0.5f), y(0.5f)
{
    setHandle(handleBitmap);
    value = 0.5f;
    setDefaultValue(0.5f);
}

XYPad::~XYPad()
{
    if (handle)
        handle->forget();
}

void XYPad::setHandle(CBitmap* bitmap)
{
    // Remember comes before forget: if the bitmap handed in is the one already held, its last
    // reference must not go in between.
    if (bitmap)
        bitmap->remember();
    if (handle)
        handle->forget();
    handle = bitmap;
}

void XYPad::getHandlePosition(CPoint& where) const
{
    where.h = size.left + along(x, size.width() - handleWidth());
    where.v = size.top + along(y, size.height() - handleHeight());
}

float XYPad::positionFromPoint(const CPoint& where)
{
    // How far the handle's corner can travel: a 45 pixel wide pad with a 5 pixel handle leaves 40,
    // so a dx of 10 gives an x of 0.25.
    const long rangeX = size.width() - handleWidth(), rangeY = size.height() - handleHeight();
    long dx = where.h - size.left, dy = where.v - size.top;
    dx = dx < rangeX ? dx : rangeX;
    dy = dy < rangeY ? dy : rangeY;
    // A handle as large as the pad leaves no travel, and the test avoids a division by zero.
    float newX = rangeX > 0 ? (float)dx / (float)rangeX : 0.0f;
    float newY = rangeY > 0 ? (float)dy / (float)rangeY : 0.0f;
    newX = newX < 0.0f ? 0.0f : newX;
    newY = newY < 0.0f ? 0.0f : newY;
    x = newX;
    y = newY;
    return (newX + newY) / 2.0f;
}

void XYPad::drawHandle(CDrawContext* context)
{
    if (!handle)
        return;
    CPoint at;
    getHandlePosition(at);
    handle->drawTransparent(context, CRect(at.h, at.v, at.h + handleWidth(), at.v + handleHeight()));
}

void XYPad::draw(CDrawContext* context)
{
    if (background) {
        if (transparencyEnabled)
            background->drawTransparent(context, size, offset);
        else
            background->draw(context, size, offset);
    }
    drawHandle(context);
    setDirty(false);
}

void XYPad::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    if (!mouseEnabled)
        return;
    if (buttons == -1)
        buttons = context->getMouseButtons();
    if (!(buttons & kLButton))
        return;

    // The value is only the mean of x and y: a move that keeps x + y still
    // moves the handle, so any change of position marks the pad for redrawing
    // and reaches the listener.
    auto take = [&](float newValue, float oldX, float oldY) {
        value = newValue;
        if (x != oldX || y != oldY)
            setDirty();
        if (isDirty() && listener)
            listener->valueChanged(context, this);
    };

    // Only exactly these two flags reset the pad; with a further modifier held the press drags as
    // usual.
    if (buttons == (kLButton | kControl)) {
        const float oldX = x, oldY = y;
        x = defaultValue;
        y = defaultValue;
        take(defaultValue, oldX, oldY);
        return;
    }

    beginEdit();
    for (;;) {
        const float oldX = x, oldY = y;
        // The point is taken before the button is tested, so the place where the button was
        // released still counts.
        take(positionFromPoint(where), oldX, oldY);
        if (!(buttons & kLButton))
            break;
        // The loop holds this call until the release, so the frame gets its idle work from here.
        if (frame)
            frame->doIdleStuff();
        buttons = context->getMouseButtons();
        getMouseLocation(context, where);
    }
    endEdit();
}
