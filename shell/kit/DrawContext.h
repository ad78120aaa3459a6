// Drawing for the editor kit: a context paints on a raster surface in the
// coordinates of the view being drawn; an offscreen context owns its surface
// and is copied onto another context in one piece.
#pragma once

#include "Bitmap.h"
#include "KitTypes.h"
#include "platform/Surface.h"

namespace platform {
struct Font;
}

// Where a context reads the pointer: the frame (Frame.h), or a test's
// scripted hand.
class CPointerSource {
public:
    virtual ~CPointerSource() {}
    // The pointer in frame coordinates.
    virtual void location(CPoint& where) = 0;
    // CButton bits of the buttons and modifier keys held now.
    virtual long buttons() = 0;
};

// The kit's font table: face and pixel size of each CFont.
const platform::Font& kitFont(CFont font);

platform::Pixel pixelOf(const CColor& color);

class CDrawContext : public CBitmapTarget {
public:
    // Draws on surface (not owned; null draws nothing); pointer answers the
    // mouse queries and may be null.
    CDrawContext(CPointerSource* pointer, platform::Surface* surface);
    virtual ~CDrawContext() {}
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    // Lines: from the pen position towards the point, which becomes the new
    // pen position; the end point itself is not painted.
    void moveTo(const CPoint& point) { penLocation = point; }
    void lineTo(const CPoint& point);

    void setLineStyle(CLineStyle style) { lineStyle = style; }
    void setLineWidth(long width) { lineWidth = width < 1 ? 1 : width; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    const CColor& getFrameColor() const { return frameColor; }
    void setFillColor(const CColor& color) { fillColor = color; }
    void setFontColor(const CColor& color) { fontColor = color; }
    const CColor& getFontColor() const { return fontColor; }
    void setFont(CFont newFont) { font = newFont; }
    CFont getFont() const { return font; }

    // The inside edge of the rectangle, one pixel wide, in the frame colour.
    void drawRect(const CRect& rect);
    // Every pixel of the rectangle, in the fill colour.
    void fillRect(const CRect& rect);
    // One line of text in the font and font colour, centred vertically on the
    // height of a capital and aligned horizontally in the rectangle; nothing
    // outside the rectangle is painted. Opaque fills the rectangle first.
    void drawString(const char* text, const CRect& rect, bool opaque = false, CHoriTxtAlign align = kCenterText);
    long getStringWidth(const char* text) const;

    // The pointer in this context's coordinates and the buttons and modifier
    // keys held now (CButton bits), as the pointer source reports them.
    void getMouseLocation(CPoint& where);
    long getMouseButtons();

    CPointerSource* getPointerSource() const { return pointer; }
    platform::Surface* getSurface() const { return surface; }

    // Where this context's (0, 0) lies on the surface, and the part of the
    // surface drawing may touch (surface coordinates). Containers and the
    // frame move them while their views draw.
    const CPoint& getOffset() const { return offset; }
    void setOffset(const CPoint& newOffset) { offset = newOffset; }
    const CRect& getClipRect() const { return clip; }
    void setClipRect(const CRect& newClip);

    void copySurface(const platform::Surface& source, const CRect& dest, const CPoint& sourceOffset,
                     const CColor* transparent = nullptr) override;

protected:
    platform::IntRect toSurface(const CRect& rect) const;
    void applyClip();

    CPointerSource* pointer;
    platform::Surface* surface;
    CPoint offset;
    CRect clip;
    CPoint penLocation;
    CLineStyle lineStyle;
    long lineWidth;
    CColor frameColor;
    CColor fillColor;
    CColor fontColor;
    CFont font;
};

class COffscreenContext : public CDrawContext {
public:
    // A surface the size of the bitmap, starting as a copy of it.
    COffscreenContext(CDrawContext* parent, CBitmap* background);

    long getWidth() const { return pixels.width(); }
    long getHeight() const { return pixels.height(); }
    // False when the surface could not be made; drawing on it then does nothing.
    bool isValid() const { return !pixels.isEmpty(); }

    // Copies this surface, from srcOffset on, into destRect of dest.
    void copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset = CPoint(0, 0));

private:
    platform::Surface pixels;
};
