// The toolkit's drawing surface, with the semantics of a Win32 device context
// emulated on the platform's raster: a current pen (line style) whose lines
// leave out their end point, a fill colour, a selected font with its text
// colour, and a coordinate origin added to every position.
#pragma once

#include <cstdint>

#include "toolkit/Graphics.h"

namespace toolkit {

class DrawContext {
public:
    // Begins painting the window, ending it when destroyed. Such a context is
    // the target of an offscreen copy (OffscreenContext::copyTo): nothing is
    // drawn straight into a window, so its own drawing operations paint nothing.
    explicit DrawContext(platform::WindowHandle window);
    // Draws into the caller's surface, which must outlive the context.
    explicit DrawContext(platform::Surface& target);
    virtual ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    virtual void setFillColor(const Color& c);
    virtual void setLineStyle(const LineStyle& s);
    // Makes the font (size in pixels; the style does not change it; at most
    // 31 characters of the face name count) and takes its colour for text.
    virtual void setFont(const FontSpec& f);
    virtual void setOrigin(int32_t x, int32_t y);
    virtual void offsetOrigin(int32_t dx, int32_t dy);
    virtual Point getOrigin() const;
    virtual void moveTo(int32_t x, int32_t y);
    // Leaves out (x, y) itself, so joined lines paint each point once.
    virtual void lineTo(int32_t x, int32_t y);
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The outline through the four corners with the current line style.
    virtual void frameRect(const Rect& r);
    // Fills left <= x < right, top <= y < bottom with the fill colour.
    virtual void fillRect(const Rect& r);
    // Copies pixel for pixel, only when the rectangles have the same size.
    virtual void drawBitmap(Bitmap* b, const Rect& source, const Rect& destination);
    virtual void drawBitmapAt(Bitmap* b, const Point& p);
    // p is the left end of the text's baseline; the background stays as it is.
    virtual void drawText(const char* text, const Point& p);
    // What drawText(text, p) paints within: the text's advance from p.x, from
    // the current font's ascent above the baseline to its descent below.
    Rect textBox(const char* text, const Point& p) const;

    const Color& fillColor() const { return fillColor_; }
    const LineStyle& lineStyle() const { return lineStyle_; }
    // The last font set (an empty face of size 12 until then).
    const FontSpec& font() const { return font_; }

protected:
    // A context drawing into target, which may be null (then it paints nothing).
    explicit DrawContext(platform::Surface* target);

private:
    friend class OffscreenContext;
    // Receives the whole of source at (0, 0), limited to the area being painted.
    void receiveCopy(const platform::Surface& source);

    Color fillColor_;
    LineStyle lineStyle_;
    FontSpec font_;
    Point origin_;
    platform::WindowHandle window_ = nullptr;
    platform::IntRect paintArea_;
    platform::Surface* target_ = nullptr;
    // The device's selection, as a Win32 context keeps it.
    Point position_;
    const platform::Font* selectedFont_;
    platform::Pixel textColor_ = 0;
};

// Draws into the one offscreen bitmap the library's windows share: made by
// the first offscreen context as large as its window, then reused, never
// resized and never cleared, so a part no view paints keeps what an earlier
// paint left there. One such context exists at a time: one made on another
// thread meanwhile waits until this one is gone.
class OffscreenContext : public DrawContext {
public:
    explicit OffscreenContext(platform::WindowHandle window);
    ~OffscreenContext() override;

    // Copies the whole shared bitmap to (0, 0) of target.
    void copyTo(DrawContext& target);
};

// The shared offscreen bitmap, null until an offscreen context made it.
Bitmap* sharedOffscreenBitmap();

} // namespace toolkit
