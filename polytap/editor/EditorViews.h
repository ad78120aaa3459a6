// The Polytap editor's own views on the editor kit: a plain picture (the
// background of a voice column), a text that shows no value (the voice
// number) and a pad whose handle sets two values at once (a voice filter's
// cutoff and resonance).
#pragma once

#include <atomic>

#include "shell/kit/Controls.h"

// Paints its bitmap over its rectangle, opaque.
class PictureView : public CView {
public:
    PictureView(const CRect& size, CBitmap* bitmap);

    void draw(CDrawContext* context) override;
};

// A fixed text in the display's font, colour and alignment, drawn straight
// onto what lies below. It never takes a value and lets the mouse through.
class FixedTextDisplay : public CParamDisplay {
public:
    FixedTextDisplay(const CRect& size, const char* text);

    void setText(const char* newText);
    const char* getText() const { return text; }

    void setValue(float newValue) override;
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

private:
    char text[kTextRoom];
};

// A handle bitmap moved over a background: x from left (0) to right (1), y
// from top (0) to bottom (1). The control's value is the mean of the two;
// listeners read the position itself through getX and getY.
class XYPad : public CControl {
public:
    XYPad(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle);
    ~XYPad() override;

    void draw(CDrawContext* context) override;
    // A press takes the handle by its top-left corner and drags it, between
    // the host's begin-edit and end-edit for the tag; a control-click puts it
    // in the middle.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    // The handle bitmap at the current position.
    virtual void drawHandle(CDrawContext* context);
    // The handle's top-left corner, in the coordinates of the pad's rectangle.
    virtual void getHandlePosition(CPoint& where) const;
    // Takes the point as the handle's new top-left corner, kept on the
    // background; stores x and y and answers their mean.
    virtual float positionFromPoint(const CPoint& where);
    virtual void setHandle(CBitmap* bitmap);
    // Safe from any thread; neither clamps nor asks for a redraw.
    virtual float getX() const { return x; }
    virtual float getY() const { return y; }
    virtual void setX(float value) { x = value; }
    virtual void setY(float value) { y = value; }

private:
    long handleWidth() const { return handle ? handle->getWidth() : 0; }
    long handleHeight() const { return handle ? handle->getHeight() : 0; }

    CPoint offset;
    CBitmap* handle;
    std::atomic<float> x;
    std::atomic<float> y;
};
