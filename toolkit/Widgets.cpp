/*
 * Draws parameter values and turns mouse presses into parameter changes. A press on a toggle or
 * knob sets the parameter, whose listener calls parameterChanged; that asks for a repaint at once
 * on the drawing thread, or leaves a mark for the root view's repaintNoted on another. The next
 * draw reads the value back from the parameter, so the controls keep no copy of it. Knob drags
 * live in a tracker owned by the root view. Bitmaps, strips and parameters are shared by reference
 * counts, retained on construction and released on destruction.
 */
#include "toolkit/Widgets.h"

#include <cmath>
#include <new>

namespace toolkit {

std::atomic<int32_t> knobMode{0};

namespace {

const float kPi = 3.14159265358979f;
const float kQuarterPi = kPi / 4.0f;
// The dial's travel of 270 degrees.
const float kTravel = (2.0f * kPi - kQuarterPi) - kQuarterPi;

// Read from the system at this moment, not from a message.
bool mouseButtonDown(View& view)
{
    RootView* root = view.getRoot();
    const unsigned int buttons = platform::asyncInputState(root ? root->window() : nullptr);
    return (buttons & (platform::kMkLButton | platform::kMkMButton | platform::kMkRButton)) != 0;
}

} // namespace

// FrameStrip

FrameStrip::FrameStrip(Bitmap* b, int32_t frames)
    : bitmap_(b), frameCount_(frames), frameHeight_(b && frames != 0 ? b->height() / frames : 0)
{
    if (bitmap_)
        bitmap_->retain();
}

FrameStrip::~FrameStrip()
{
    if (bitmap_)
        bitmap_->release();
}

void FrameStrip::drawFrame(DrawContext& ctx, const Point& p, int32_t n)
{
    if (!bitmap_ || frameCount_ == 0)
        return;
    // With frames 33 rows high, frame 2 starts at row 66 and ends before row 99.
    const int32_t top = n * frameHeight_;
    ctx.drawBitmap(bitmap_, Rect(0, top, bitmap_->width(), top + frameHeight_),
                   Rect(p.x, p.y, p.x + bitmap_->width(), p.y + frameHeight_));
}

void FrameStrip::drawValue(DrawContext& ctx, const Point& p, float v)
{
    // Parameters hand out 0 ... 1; anything else (not-a-number included) stays on the strip.
    const float clamped = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
    // Adding 0.5 before the cut rounds to the nearest frame: with 5 frames, 0.7 gives 3.3 and so
    // frame 3.
    drawFrame(ctx, p, (int32_t)((float)(frameCount_ - 1) * clamped + 0.5f));
}

// BitmapView

BitmapView::BitmapView(Bitmap* b) : bitmap_(b)
{
    if (b) {
        b->retain();
        setRect(Rect(0, 0, b->width(), b->height()));
    }
}

BitmapView::~BitmapView()
{
    if (bitmap_)
        bitmap_->release();
}

void BitmapView::draw(DrawContext& ctx)
{
    if (bitmap_)
        ctx.drawBitmap(bitmap_, Rect(0, 0, bitmap_->width(), bitmap_->height()), Rect(0, 0, width(), height()));
}

// Control

Control::Control(const Rect& r, EffectParameter* p) : View(r), parameter_(p)
{
    if (p)
        p->retain();
}

Control::~Control()
{
    if (parameter_) {
        if (bound_) // deleted directly instead of released
            parameter_->removeListener(this);
        parameter_->release();
    }
}

void Control::bindParameter(EffectParameter* p)
{
    // The listener leaves before the reference is dropped, as that release may destroy the old
    // parameter. Binding the same parameter again keeps the reference and ends with one listener.
    if (bound_ && parameter_)
        parameter_->removeListener(this);
    if (p != parameter_) {
        if (parameter_)
            parameter_->release();
        parameter_ = p;
        if (p)
            p->retain();
    }
    if (bound_ && parameter_)
        parameter_->addListener(ParameterListener::create(this, &Control::parameterChanged));
}

void Control::setBound(bool bound)
{
    // A repeated call must not add a second listener. The state is kept even without a parameter,
    // so a later bindParameter knows whether to listen.
    if (bound == bound_)
        return;
    bound_ = bound;
    if (!parameter_)
        return;
    if (bound)
        parameter_->addListener(ParameterListener::create(this, &Control::parameterChanged));
    else
        parameter_->removeListener(this);
}

void Control::parameterChanged(EffectParameter&)
{
    RootView* root = getRoot();
    if (!root || root->onDrawingThread()) {
        repaintChange();
        return;
    }
    // Marked before the root is told: a root view that sees its own flag then also sees this one.
    repaintNoted_.store(true, std::memory_order_release);
    root->noteRepaint();
}

void Control::repaintIfNoted()
{
    // Several changes between two idles collapse into one repaint.
    if (repaintNoted_.exchange(false, std::memory_order_acquire))
        repaintChange();
}

// Toggle

Toggle::Toggle(const Rect& r, EffectParameter* p, Bitmap* b, int32_t frames) : Control(r, p), strip_(b, frames) {}

void Toggle::draw(DrawContext& ctx)
{
    strip_.drawValue(ctx, Point(0, 0), parameter() ? parameter()->normalized() : 0.0f);
}

bool Toggle::mouseDown(const Point&)
{
    // Any value other than 0 counts as on, so 0.3 goes to 0.
    if (EffectParameter* p = parameter())
        p->setNormalized(p->value() == 0.0f ? 1.0f : 0.0f);
    return true; // the press never reaches the views behind
}

// Knob

Knob::Knob(const Rect& r, EffectParameter* p, FrameStrip* s) : Control(r, p), strip_(s)
{
    if (s)
        s->retain();
}

Knob::~Knob()
{
    if (strip_)
        strip_->release();
}

void Knob::draw(DrawContext& ctx)
{
    if (strip_)
        strip_->drawValue(ctx, Point(0, 0), parameter() ? parameter()->normalized() : 0.0f);
}

bool Knob::mouseDown(const Point& p)
{
    MouseTracker* tracker = nullptr;
    if (knobMode == 0)
        tracker = new (std::nothrow) CircularKnobTracker(*this);
    else
        tracker = new (std::nothrow) LinearKnobTracker(*this);
    if (!tracker)
        return true;
    // Applies the press without waiting for a move. The root view then owns the tracker; without a
    // root it is disposed of here.
    tracker->track(p);
    if (RootView* root = getRoot())
        root->setTracker(tracker);
    else
        tracker->dispose();
    return true;
}

float Knob::angleValue(const Point& p) const
{
    // dy is turned round so that up is positive. atan covers only half a circle, so the sign of dx
    // picks the half: level with the centre, the left gives 1/6 and the right 5/6.
    const int32_t dx = p.x - width() / 2;
    const int32_t dy = height() / 2 - p.y;
    // Avoids dividing by zero. The centre itself counts as straight down and gives -1/6.
    if (dx == 0)
        return dy > 0 ? (kPi - kQuarterPi) / kTravel : -kQuarterPi / kTravel;
    const float a = std::atan((float)dy / (float)dx);
    if (dx > 0)
        return (1.5f * kPi - a - kQuarterPi) / kTravel;
    return (0.5f * kPi - a - kQuarterPi) / kTravel;
}

// Trackers

LinearKnobTracker::LinearKnobTracker(Knob& knob) : knob_(knob)
{
    Point p;
    knob.getMousePosition(p);
    startY_ = p.y;
    startValue_ = knob.parameter() ? knob.parameter()->normalized() : 0.0f;
}

bool LinearKnobTracker::track(const Point&)
{
    if (!mouseButtonDown(knob_))
        return false;
    // The position is asked for afresh because the argument is in window coordinates, not the
    // knob's.
    Point p;
    knob_.getMousePosition(p);
    // Measured from the start of the drag, so rounding does not build up: 40 pixels up from 0.5
    // gives 0.7.
    if (EffectParameter* parameter = knob_.parameter())
        parameter->setNormalized((float)(startY_ - p.y) * 0.005f + startValue_);
    return true;
}

bool CircularKnobTracker::track(const Point&)
{
    if (!mouseButtonDown(knob_))
        return false;
    Point p;
    knob_.getMousePosition(p);
    const float v = knob_.angleValue(p);
    if (EffectParameter* parameter = knob_.parameter()) {
        // From 0.95, a pointer at 0.1 differs by -0.85 and is ignored, so the value cannot jump
        // from one end to the other.
        const float d = v - parameter->normalized();
        if (d > -0.5f && d < 0.5f)
            parameter->setNormalized(v);
    }
    return true;
}

// ValueDisplay

ValueDisplay::ValueDisplay(const Rect& r, EffectParameter* p, const FontSpec& f) : Control(r, p), font_(f) {}

Rect ValueDisplay::shownArea() const
{
    // Each atomic is read once, so the value compared is also the value returned.
    const int32_t top = shownTop_, right = shownRight_, bottom = shownBottom_;
    return Rect(0, top < 0 ? top : 0, right > width() ? right : width(), bottom > height() ? bottom : height());
}

void ValueDisplay::repaintChange() { invalidateRect(shownArea()); }

void ValueDisplay::draw(DrawContext& ctx)
{
    EffectParameter* p = parameter();
    if (!p)
        return;
    TextString text;
    p->formatValue(text);
    ctx.setFont(font_);
    ctx.drawText(text.text(), Point(0, height()));
    // Taken before the new box is stored, or growth could not be noticed. Once stored, an
    // unchanged text no longer exceeds it, so the extra repaints stop.
    const Rect before = shownArea();
    const Rect box = ctx.textBox(text.text(), Point(0, height()));
    shownTop_ = box.top;
    shownRight_ = box.right;
    shownBottom_ = box.bottom;
    // Only the area asked for reaches the screen: a text wider than that is
    // shown whole by the next paint.
    if (box.top < before.top || box.right > before.right || box.bottom > before.bottom)
        invalidateRect(shownArea());
}

} // namespace toolkit
