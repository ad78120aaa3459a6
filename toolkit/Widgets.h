// The widgets an editor places in its window: a background picture and
// controls bound to framework parameters. A control changes its parameter
// directly and repaints whenever the parameter changes, whoever changed it.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/EffectParameter.h"
#include "toolkit/View.h"

namespace toolkit {

// 0 after loading: circular knob dragging; anything else: linear. Applies to
// every knob of the library from its next press on, whichever editor's
// thread sets it.
extern std::atomic<int32_t> knobMode;

// A bitmap cut into equal frames stacked from top to bottom. Rows past the
// last whole frame are never drawn.
class FrameStrip : public RefCounted {
public:
    // Retains b, which may be null.
    FrameStrip(Bitmap* b, int32_t frames);
    ~FrameStrip() override;
    FrameStrip(const FrameStrip&) = delete;
    FrameStrip& operator=(const FrameStrip&) = delete;

    // Frame n with its top-left corner at p.
    void drawFrame(DrawContext& ctx, const Point& p, int32_t n);
    // The frame nearest to v (0 ... 1), halves upwards.
    void drawValue(DrawContext& ctx, const Point& p, float v);

    int32_t frameHeight() const { return frameHeight_; }

private:
    Bitmap* bitmap_;
    int32_t frameCount_;
    int32_t frameHeight_;
};

class BitmapView : public View {
public:
    // Retains b; the view takes b's size.
    explicit BitmapView(Bitmap* b);
    ~BitmapView() override;
    void draw(DrawContext& ctx) override;

private:
    Bitmap* bitmap_;
};

// A view bound to a parameter: it holds a reference to the parameter for as
// long as it exists, so the parameter may outlive the plug-in's own reference
// until the view tree is destroyed, and one listener in the parameter's list
// while it is in a root view's tree (see View).
class Control : public View {
public:
    Control(const Rect& r, EffectParameter* p);
    ~Control() override;

    // Moves the control's reference (and its listener, if it has one) to p, which may be null.
    void bindParameter(EffectParameter* p);
    EffectParameter* parameter() const { return parameter_; }

    // Called on the thread that changed the parameter. On the drawing thread
    // the control asks for its repaint at once; another thread only notes it
    // for the root view's next repaintNoted (the editor's idle).
    void parameterChanged(EffectParameter& p);

protected:
    void setBound(bool bound) override;
    // Marks what a change of the parameter alters for repainting.
    virtual void repaintChange() { invalidate(); }

private:
    void repaintIfNoted() override;

    EffectParameter* parameter_ = nullptr;
    bool bound_ = false;
    std::atomic<bool> repaintNoted_{false};
};

// A switch drawn from a strip of frames: any press flips its parameter between 0 and 1.
class Toggle : public Control {
public:
    Toggle(const Rect& r, EffectParameter* p, Bitmap* b, int32_t frames);
    void draw(DrawContext& ctx) override;
    bool mouseDown(const Point& p) override;

private:
    FrameStrip strip_;
};

class Knob : public Control {
public:
    // Retains s; several knobs may share one strip.
    Knob(const Rect& r, EffectParameter* p, FrameStrip* s);
    ~Knob() override;
    void draw(DrawContext& ctx) override;
    // Starts a drag in the library's knob mode, tracking the mouse at once.
    bool mouseDown(const Point& p) override;

    // The dial value of a point in the knob's coordinates: 0 on the lower-left
    // diagonal, 0.5 straight up, 1 on the lower-right diagonal; below the
    // centre -1/6 ... 0 on the left and 1 ... 7/6 on the right.
    float angleValue(const Point& p) const;

private:
    FrameStrip* strip_;
};

// 200 pixels of vertical travel cover the whole range, upwards increasing.
class LinearKnobTracker : public MouseTracker {
public:
    explicit LinearKnobTracker(Knob& knob);
    bool track(const Point& p) override;
    void dispose() override { delete this; }

private:
    Knob& knob_;
    int32_t startY_;
    float startValue_;
};

// Follows the pointer's angle around the dial, ignoring positions more than
// half the range away from the present value (across the gap at the bottom).
class CircularKnobTracker : public MouseTracker {
public:
    explicit CircularKnobTracker(Knob& knob) : knob_(knob) {}
    bool track(const Point& p) override;
    void dispose() override { delete this; }

private:
    Knob& knob_;
};

// The parameter's text, its baseline on the view's bottom edge. A text may
// be wider than the view: a change repaints what the text last drawn
// covered, and a wider new text has its whole box repainted after it.
class ValueDisplay : public Control {
public:
    ValueDisplay(const Rect& r, EffectParameter* p, const FontSpec& f);
    void draw(DrawContext& ctx) override;

protected:
    void repaintChange() override;

private:
    // The view's rect united with the box of the text last drawn, in the
    // view's coordinates; written on the drawing thread, read on any.
    Rect shownArea() const;

    FontSpec font_;
    std::atomic<int32_t> shownTop_{0};
    std::atomic<int32_t> shownRight_{0};
    std::atomic<int32_t> shownBottom_{0};
};

} // namespace toolkit
