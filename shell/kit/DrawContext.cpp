/*
 * Turns the kit's drawing calls, given in view coordinates, into operations on a raster surface.
 * Rectangles and points are shifted by the context's offset, while the clip already lies in
 * surface coordinates and is handed to the surface before painting. Colours, font, pen and offset
 * stay from one call to the next, so callers set them first. An offscreen context paints on a
 * surface it owns, which copyFrom then passes to another context through copySurface.
 */
#include "DrawContext.h"

#include "platform/Fonts.h"

namespace {

struct FontChoice {
    int pixelSize;
    bool bold;
};

// Arial-style faces throughout; the table has no symbol face, so that one
// falls back to the normal font. Small and smaller suit value fields eight
// pixels high: "-24.0 dB" and "15000Hz" fit in 38 pixels.
const FontChoice kFontTable[kNumStandardFonts] = {
    {12, true},  // kSystemFont
    {18, false}, // kNormalFontVeryBig
    {14, false}, // kNormalFontBig
    {12, false}, // kNormalFont
    {9, false},  // kNormalFontSmall
    {8, false},  // kNormalFontSmaller
    {9, false},  // kNormalFontVerySmall: Arial 9
    {12, false}, // kSymbolFont
};

} // namespace

const platform::Font& kitFont(CFont font)
{
    // A value outside the table takes the kNormalFont row, so a font of -1 yields 12 pixels, not
    // bold.
    const FontChoice& choice = kFontTable[font >= 0 && font < kNumStandardFonts ? font : kNormalFont];
    return platform::findFont("Arial", choice.pixelSize, choice.bold);
}

platform::Pixel pixelOf(const CColor& color)
{
    return platform::rgb(color.red, color.green, color.blue);
}

CDrawContext::CDrawContext(CPointerSource* pointer, platform::Surface* surface)
    : pointer(pointer), surface(surface), lineStyle(kLineSolid), lineWidth(1), frameColor(kBlackCColor),
      fillColor(kWhiteCColor), fontColor(kBlackCColor), font(kNormalFont)
{
    if (surface)
        clip = CRect(0, 0, surface->width(), surface->height());
}

void CDrawContext::setClipRect(const CRect& newClip)
{
    clip = newClip;
    // Kept within the surface: on one 100 by 50, a clip of (-10, 0, 200, 20) becomes (0, 0, 100,
    // 20).
    if (surface)
        clip.bound(CRect(0, 0, surface->width(), surface->height()));
}

platform::IntRect CDrawContext::toSurface(const CRect& rect) const
{
    return platform::IntRect((int)(rect.left + offset.h), (int)(rect.top + offset.v), (int)(rect.right + offset.h),
                             (int)(rect.bottom + offset.v));
}

void CDrawContext::applyClip()
{
    // The surface holds a single clip that contexts on it share and drawString narrows, so each
    // painting method sets it afresh instead of relying on the last one.
    surface->setClip(platform::IntRect((int)clip.left, (int)clip.top, (int)clip.right, (int)clip.bottom));
}

void CDrawContext::lineTo(const CPoint& point)
{
    if (surface) {
        applyClip();
        surface->drawLine((int)(penLocation.h + offset.h), (int)(penLocation.v + offset.v), (int)(point.h + offset.h),
                          (int)(point.v + offset.v), pixelOf(frameColor), (int)lineWidth);
    }
    penLocation = point;
}

void CDrawContext::drawRect(const CRect& rect)
{
    if (!surface)
        return;
    applyClip();
    surface->frameRect(toSurface(rect), pixelOf(frameColor));
}

void CDrawContext::fillRect(const CRect& rect)
{
    if (!surface)
        return;
    applyClip();
    surface->fillRect(toSurface(rect), pixelOf(fillColor));
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align)
{
    if (!surface || !text)
        return;
    if (opaque)
        fillRect(rect);
    const platform::Font& face = kitFont(font);
    const platform::IntRect area = toSurface(rect);
    // Narrowed to the text's rectangle only now, as fillRect above may just have set the wider
    // clip.
    surface->setClip(area.intersect(platform::IntRect((int)clip.left, (int)clip.top, (int)clip.right, (int)clip.bottom)));
    const int width = platform::textWidth(face, text);
    int x = area.left;
    // Text wider than the rectangle starts left of it when centred: 40 pixels in 30 give x = left
    // - 5, and the clip cuts both ends.
    if (align == kCenterText)
        x = area.left + (area.width() - width) / 2;
    else if (align == kRightText)
        x = area.right - width;
    // With a rectangle 20 high and a capital 9 high the baseline lies (20 + 9) / 2 = 14 below the
    // top, leaving 5 rows above the letter and 6 beneath.
    const int baseline = area.top + (area.height() + face.glyph('H').top) / 2;
    surface->drawText(face, x, baseline, text, pixelOf(fontColor));
}

long CDrawContext::getStringWidth(const char* text) const
{
    return text ? platform::textWidth(kitFont(font), text) : 0;
}

// The source answers in frame coordinates, and taking off the offset gives the view's: at offset
// (30, 10) a pointer at (50, 25) reads as (20, 15).
void CDrawContext::getMouseLocation(CPoint& where)
{
    if (pointer)
        pointer->location(where);
    where.offset(-offset.h, -offset.v);
}

long CDrawContext::getMouseButtons()
{
    return pointer ? pointer->buttons() : 0;
}

void CDrawContext::copySurface(const platform::Surface& source, const CRect& dest, const CPoint& sourceOffset,
                               const CColor* transparent)
{
    if (!surface)
        return;
    applyClip();
    const platform::IntRect target = toSurface(dest);
    // The source part takes its size from the target, so copying never scales.
    const platform::IntRect from((int)sourceOffset.h, (int)sourceOffset.v, (int)sourceOffset.h + target.width(),
                                 (int)sourceOffset.v + target.height());
    if (transparent)
        surface->blitTransparent(source, from, target.left, target.top, pixelOf(*transparent));
    else
        surface->blit(source, from, target.left, target.top);
}

COffscreenContext::COffscreenContext(CDrawContext* parent, CBitmap* background)
    : CDrawContext(parent ? parent->getPointerSource() : nullptr, &pixels)
{
    if (background)
        pixels.copyFrom(background->getSurface());
    pixels.resetClip();
    clip = CRect(0, 0, pixels.width(), pixels.height());
}

void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& srcOffset)
{
    if (dest)
        dest->copySurface(pixels, destRect, srcOffset);
}
