/*
 * Implements the editor's controls: knob, on/off button, value display, option menu and horizontal
 * slider. A mouse press becomes a new value; the knob and the slider hand trackDrag a function
 * that turns a mouse position into a value, while the button and the menu store theirs and call
 * the listener themselves. Drawing goes the other way, from the value to a bitmap frame, a text or
 * a handle position, and ends with setDirty(false), which records the value as shown. The menu
 * chooses in two steps: mouse opens a popup list and returns, and the choice comes in later
 * through popupChose.
 */
#include "Controls.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "DrawContext.h"
#include "shell/DisplayText.h"

namespace {

// Linear knob drags: pixels for the whole range (one frame of a 151-frame
// strip per pixel), and how much finer shift makes them.
constexpr float kLinearRange = 150.0f;
constexpr float kFineFactor = 10.0f;

// The knob's sweep: from 225 degrees (lower left) clockwise through 270 degrees.
constexpr float kStartAngle = 225.0f;
constexpr float kSweep = 270.0f;
constexpr float kRadiansToDegrees = 57.29577951f;

float clampUnit(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Degrees clockwise from the start angle, in [0, 360).
float sweepAngle(float degrees)
{
    // The right (0 degrees) gives 225, the top (90) gives 135, and straight down (-90) gives 315,
    // which lies past the 270 degree sweep.
    float a = kStartAngle - degrees;
    while (a < 0.0f)
        a += 360.0f;
    while (a >= 360.0f)
        a -= 360.0f;
    return a;
}

} // namespace

// --- CControl ---------------------------------------------------------------

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag), value(0.0f), oldValue(0.0f), defaultValue(0.5f), vmin(0.0f),
      vmax(1.0f)
{
    if (background)
        setBackground(background);
}

void CControl::setValue(float newValue)
{
    // NaN is the one value that differs from itself, so it is dropped here. Limits are not
    // applied; bounceValue does that.
    if (newValue == newValue)
        value = newValue;
}

void CControl::bounceValue()
{
    // Read once, so that both limits are tested against the same number.
    const float v = value;
    if (v > vmax)
        value = vmax;
    else if (v < vmin)
        value = vmin;
}

// A value that has moved since the last setDirty(false) counts as dirty, so setValue needs no
// setDirty call of its own.
bool CControl::isDirty() const
{
    return dirty || value != oldValue;
}

void CControl::setDirty(bool state)
{
    dirty = state;
    if (!state)
        oldValue = value.load();
}

void CControl::beginEdit()
{
    if (frame)
        frame->beginEdit(tag);
}

void CControl::endEdit()
{
    if (frame)
        frame->endEdit(tag);
}

// One round of a drag: idle work runs first, then buttons and position are read afresh into the
// caller's variables, so they are not older than that work.
void CControl::nextDragRound(CDrawContext* context, CPoint& where, long& buttons)
{
    if (frame)
        frame->doIdleStuff();
    buttons = context->getMouseButtons();
    getMouseLocation(context, where);
}

bool CControl::checkDefaultValue(CDrawContext* context, long buttons)
{
    // The match is exact: with shift held as well, the press is not a reset.
    if (buttons != (kLButton | kControl))
        return false;
    // The change is bracketed as an edit like a drag. True is returned even if the value already
    // was the default, so that the caller does not start a drag with this press.
    beginEdit();
    const float before = value;
    value = defaultValue;
    if (value != before && listener)
        listener->valueChanged(context, this);
    endEdit();
    return true;
}

// --- CAnimKnob ----------------------------------------------------------------

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
                     CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), subPixmaps(subPixmaps > 0 ? subPixmaps : 1),
      heightOfOneImage(heightOfOneImage), offset(offset)
{
}

// Rounds to the nearest frame: of 151 frames, 0.25 in a range of 0 to 1 gives 0.25 * 150 + 0.5 =
// 38. An empty range shows frame 0.
long CAnimKnob::frameFor(float knobValue) const
{
    const float range = vmax - vmin;
    const float unit = range > 0.0f ? clampUnit((knobValue - vmin) / range) : 0.0f;
    return (long)(unit * (float)(subPixmaps - 1) + 0.5f);
}

void CAnimKnob::draw(CDrawContext* context)
{
    // The frames are stacked downwards in one bitmap, so the frame number times the frame height
    // is the vertical offset.
    drawBitmap(context, background, size, CPoint(offset.h, offset.v + frameFor(value) * heightOfOneImage));
    setDirty(false);
}

// Degrees from the knob's centre, counter-clockwise with 0 at the right, between -180 and 180. dy
// is taken upwards because screen coordinates grow downwards.
float CAnimKnob::angleOf(const CPoint& where) const
{
    const float dx = (float)(where.h - (size.left + size.width() / 2));
    const float dy = (float)((size.top + size.height() / 2) - where.v);
    return std::atan2(dy, dx) * kRadiansToDegrees;
}

float CAnimKnob::valueAtAngle(const CPoint& where, float current) const
{
    const long dx = where.h - (size.left + size.width() / 2), dy = where.v - (size.top + size.height() / 2);
    // The centre itself has no direction, so the value stays as it is.
    if (dx == 0 && dy == 0)
        return current;
    const float a = sweepAngle(angleOf(where));
    // A point straight above the centre gives 135 of 270 degrees, the middle of the range. The gap
    // below is split at 315 degrees: smaller angles take vmax, the rest vmin.
    if (a <= kSweep)
        return vmin + (vmax - vmin) * a / kSweep;
    // Below the knob, between the two ends: the nearer end.
    return a < kSweep + (360.0f - kSweep) / 2.0f ? vmax : vmin;
}

void CAnimKnob::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    if (!isLeftPress(context, buttons) || checkDefaultValue(context, buttons))
        return;
    const long mode = frame ? frame->getKnobMode() : (long)kCircularMode;
    // The function below captures these by reference, so they carry the drag's state from one
    // round to the next.
    CPoint first = where;
    float startValue = value;
    float lastAngle = angleOf(where);
    bool fine = (buttons & kShift) != 0;
    trackDrag(context, where, buttons, [&](const CPoint& at, long held) {
        const float v = value;
        if (mode == kLinearMode) {
            const bool nowFine = (held & kShift) != 0;
            // Moving the anchor keeps the value from jumping. Without it, 100 pixels already
            // dragged would be counted again at the new speed and shrink from 0.67 of the range to
            // 0.067.
            if (nowFine != fine) { // continue from here at the new speed
                fine = nowFine;
                first = at;
                startValue = v;
            }
            // Right and up both raise the value: 15 pixels are a tenth of the range, or a
            // hundredth with shift.
            const float pixels = (float)((at.h - first.h) - (at.v - first.v));
            return startValue + pixels * (vmax - vmin) / (fine ? kLinearRange * kFineFactor : kLinearRange);
        }
        if (mode == kRelativCircularMode) {
            const float angle = angleOf(at);
            // The angle jumps by 360 degrees at the left of the knob. Going clockwise from -179 to
            // 179 gives -358, which the correction turns into 2.
            float turn = lastAngle - angle; // clockwise is positive
            if (turn > 180.0f)
                turn -= 360.0f;
            else if (turn < -180.0f)
                turn += 360.0f;
            lastAngle = angle;
            // turn covers only the step since the last round, so it is added to the present value,
            // not to the one at the press; 27 degrees are a tenth of the range.
            return v + turn * (vmax - vmin) / kSweep;
        }
        return valueAtAngle(at, v);
    });
}

// --- COnOffButton -------------------------------------------------------------

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CControl(size, listener, tag, background)
{
}

void COnOffButton::draw(CDrawContext* context)
{
    // The bitmap holds two pictures, one above the other: the upper for 0, the lower for any other
    // value.
    if (background)
        drawBitmap(context, background, size, CPoint(0, value == 0.0f ? 0 : background->getHeight() / 2));
    setDirty(false);
}

void COnOffButton::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    (void)where;
    if (!isLeftPress(context, buttons))
        return;
    // Stored before the listener is called, so that it finds the new state in the control.
    value = value == 0.0f ? 1.0f : 0.0f;
    if (listener)
        listener->valueChanged(context, this);
}

// --- CParamDisplay ------------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long style)
    : CControl(size, nullptr, 0, background), stringConvert(nullptr), stringConvertWithData(nullptr),
      userData(nullptr), font(kNormalFontSmall), fontColor(kWhiteCColor), backColor(kBlackCColor),
      frameColor(kBlackCColor), shadowColor(kBlackCColor), horiAlign(kCenterText), style(style)
{
}

// The last converter set wins. The other kind is cleared because formatValue asks the one with
// data first.
void CParamDisplay::setStringConvert(StringConvert convert)
{
    stringConvert = convert;
    stringConvertWithData = nullptr;
    setDirty();
}

void CParamDisplay::setStringConvert(StringConvertWithData convert, void* data)
{
    stringConvertWithData = convert;
    userData = data;
    stringConvert = nullptr;
    setDirty();
}

void CParamDisplay::formatValue(char (&text)[kTextRoom]) const
{
    // A converter that writes nothing leaves an empty text rather than leftover characters.
    std::memset(text, 0, sizeof text);
    const float v = value;
    if (stringConvertWithData)
        stringConvertWithData(v, text, userData);
    else if (stringConvert)
        stringConvert(v, text);
    else
        std::snprintf(text, sizeof text, "%2.2f", v);
    text[kTextRoom - 1] = 0;
}

void CParamDisplay::draw(CDrawContext* context)
{
    char text[kTextRoom];
    formatValue(text);
    drawText(context, text);
    setDirty(false);
}

// Paints from back to front: ground, frame, text. newBack replaces the background for this call
// only, and a null text leaves just ground and frame. A bitmap is drawn even with transparency on,
// which suppresses only the plain fill and the frame.
void CParamDisplay::drawText(CDrawContext* context, const char* text, CBitmap* newBack)
{
    if (style & kNoDrawStyle)
        return;
    CBitmap* back = newBack ? newBack : background;
    if (back)
        drawBitmap(context, back, size);
    else if (!transparencyEnabled) {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
    if (!(style & kNoFrame) && !transparencyEnabled) {
        context->setFrameColor(frameColor);
        context->drawRect(size);
    }
    if (!text || (style & kNoTextStyle))
        return;
    context->setFont(font);
    // The shadow goes first, one pixel right and down, so that the text covers it.
    if (style & kShadowText) {
        CRect shadow = size;
        context->setFontColor(shadowColor);
        context->drawString(text, shadow.offset(1, 1), false, horiAlign);
    }
    context->setFontColor(fontColor);
    context->drawString(text, size, false, horiAlign);
}

// --- COptionMenu --------------------------------------------------------------

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style)
    : CParamDisplay(size, background, style), entries(nullptr), entryCount(0), entryCapacity(0), popup(nullptr)
{
    // The display base was built with no listener and tag 0, so the menu's own are stored here.
    this->listener = listener;
    this->tag = tag;
}

COptionMenu::~COptionMenu()
{
    closePopup();
    delete[] entries;
}

bool COptionMenu::addEntry(const char* text)
{
    // An open list was made for the old entries, and growing the array would free them under it.
    closePopup();
    if (entryCount == entryCapacity) {
        // Room grows 8, 16, 32 and so on. If memory runs out, the entries so far stay as they
        // were.
        const long grown = entryCapacity ? entryCapacity * 2 : 8;
        Entry* room = new (std::nothrow) Entry[grown];
        if (!room)
            return false;
        if (entryCount > 0)
            std::memcpy(room, entries, sizeof(Entry) * (size_t)entryCount.load());
        delete[] entries;
        entries = room;
        entryCapacity = grown;
    }
    const long count = entryCount;
    shell::copyText(entries[count], text, kTextRoom - 1);
    entryCount = count + 1;
    // The highest position, not the number of entries: three entries give 2.
    vmax = (float)count;
    setDirty();
    return true;
}

bool COptionMenu::removeAllEntry()
{
    closePopup();
    entryCount = 0;
    vmax = 0.0f;
    value = 0.0f;
    setDirty();
    return true;
}

const char* COptionMenu::getEntry(long index) const
{
    return index >= 0 && index < entryCount ? entries[index] : nullptr;
}

void COptionMenu::setValue(float position)
{
    // Written as a negation so that NaN is refused too. A position outside the entries changes
    // nothing, so entries must be added before one is selected; 2.7 selects entry 2.
    if (!(position >= 0.0f) || position >= (float)entryCount)
        return;
    value = (float)(long)position;
}

void COptionMenu::draw(CDrawContext* context)
{
    // An empty menu has no entry to give, and the null text draws only the ground and frame.
    drawText(context, getEntry(getCurrent()));
    setDirty(false);
}

void COptionMenu::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    (void)where;
    if (!frame || !isLeftPress(context, buttons))
        return;
    closePopup();
    CPopupList* list = new (std::nothrow) CPopupList(*this, CPopupList::Style{font, backColor, fontColor}, getCurrent());
    if (!list)
        return;
    if (!list->open(*frame, getFrameRect())) {
        delete list;
        return;
    }
    // Stored only once the list is open; until then it is a local object that the failure path
    // deletes.
    popup = list;
    frame->setFocusView(this);
}

void COptionMenu::closePopup()
{
    CPopupList* list = popup;
    if (!list)
        return;
    // Cleared before the list is deleted and the focus given up: looseFocus calls this method too,
    // and a nested call must find nothing left to close.
    popup = nullptr;
    delete list;
    if (frame && frame->getFocusView() == this)
        frame->setFocusView(nullptr);
}

void COptionMenu::looseFocus()
{
    closePopup();
}

bool COptionMenu::onKeyDown(unsigned int key)
{
    // Keys count as used only while a list is open and takes them.
    return popup && popup->key(key);
}

void COptionMenu::attached(CFrameServices* newFrame, CViewContainer* parent)
{
    // Must come before the base call, while frame is still the old one, because closePopup gives
    // the focus back there.
    if (newFrame != frame)
        closePopup();
    CParamDisplay::attached(newFrame, parent);
}

void COptionMenu::popupChose(long index)
{
    // The list is deleted here, so code of the list that leads to this call must not touch its
    // members afterwards. The index is a copy and survives.
    closePopup();
    CDrawContext context(frame, nullptr);
    takeSelection(&context, index);
}

void COptionMenu::takeSelection(CDrawContext* context, long position)
{
    if (position < 0 || position >= entryCount)
        return;
    value = (float)position;
    // Called even when the present entry is chosen again.
    if (listener)
        listener->valueChanged(context, this);
}

// --- CHorizontalSlider --------------------------------------------------------

CHorizontalSlider::CHorizontalSlider(const CRect& size, CControlListener* listener, long tag,
                                     const CPoint& offsetHandle, long rangeHandle, CBitmap* handle,
                                     CBitmap* background, const CPoint& offset, long style)
    : CControl(size, listener, tag, background), offsetHandle(offsetHandle), rangeHandle(rangeHandle),
      handle(nullptr), offset(offset), style(style), drawTransparentHandle(true)
{
    // Here handle is the parameter. The member was set to null first, since setHandle drops
    // whatever reference it finds there.
    setHandle(handle);
}

CHorizontalSlider::~CHorizontalSlider()
{
    if (handle)
        handle->forget();
}

void CHorizontalSlider::setHandle(CBitmap* bitmap)
{
    // The new reference is taken before the old one is dropped, so setting the same bitmap again
    // cannot delete it in between.
    if (bitmap)
        bitmap->remember();
    if (handle)
        handle->forget();
    handle = bitmap;
    setDirty();
}

long CHorizontalSlider::handleWidth() const
{
    return handle ? handle->getWidth() : 0;
}

long CHorizontalSlider::handleLeft() const
{
    const float range = vmax - vmin;
    float unit = range > 0.0f ? clampUnit((value - vmin) / range) : 0.0f;
    if (style & kRight)
        unit = 1.0f - unit;
    // rangeHandle includes the handle's own width: a range of 100 and a handle 20 wide leave 80
    // pixels of travel, and the middle value puts the handle 40 pixels in. kRight mirrors the
    // direction.
    const long travel = rangeHandle - handleWidth();
    return size.left + offsetHandle.h + (long)(unit * (float)(travel > 0 ? travel : 0) + 0.5f);
}

// The inverse of handleLeft: with 80 pixels of travel, a handle 60 pixels in gives 0.75 of the
// range, or 0.25 with kRight. Positions beyond the ends are clamped, and no travel counts as the
// left end.
float CHorizontalSlider::valueAt(long handleX) const
{
    const long travel = rangeHandle - handleWidth();
    float unit = travel > 0 ? clampUnit((float)(handleX - size.left - offsetHandle.h) / (float)travel) : 0.0f;
    if (style & kRight)
        unit = 1.0f - unit;
    return vmin + unit * (vmax - vmin);
}

void CHorizontalSlider::draw(CDrawContext* context)
{
    drawBitmap(context, background, size, offset);
    if (handle) {
        const long left = handleLeft(), top = size.top + offsetHandle.v;
        const CRect at(left, top, left + handle->getWidth(), top + handle->getHeight());
        if (drawTransparentHandle)
            handle->drawTransparent(context, at);
        else
            handle->draw(context, at);
    }
    setDirty(false);
}

void CHorizontalSlider::mouse(CDrawContext* context, CPoint& where, long buttons)
{
    if (!isLeftPress(context, buttons) || checkDefaultValue(context, buttons))
        return;
    // Where on the handle it was taken; a press beside it takes it by the middle.
    long grip = where.h - handleLeft();
    // Without a handle the width is 0, so the grip becomes 0 and the mouse position itself counts.
    if (grip < 0 || grip >= handleWidth())
        grip = handleWidth() / 2;
    // Taking off the grip keeps the handle from jumping when pressed: taken 5 pixels in, it has
    // its left edge at 50 when the mouse is at 55.
    trackDrag(context, where, buttons, [&](const CPoint& at, long) { return valueAt(at.h - grip); });
}
