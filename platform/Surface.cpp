/*
 * Implements a software drawing surface: an owned pixel array, its size and a clip rectangle.
 * Creation sets all three together, and the clip is kept inside the surface, so drawing calls that
 * limit themselves to it need no further bounds check. Filled shapes and wide lines end in the
 * rectangle fill, copies first trim source and destination together, and text blends glyph
 * coverage over the pixels already there. Coordinates outside the clip are allowed and simply draw
 * nothing.
 */
#include "platform/Surface.h"

#include <new>

#include "platform/Fonts.h"

namespace platform {

namespace {

int maxOf(int a, int b) { return a > b ? a : b; }
int minOf(int a, int b) { return a < b ? a : b; }
int64_t maxOf64(int64_t a, int64_t b) { return a > b ? a : b; }

// Pixels keep their top byte zero whatever a caller passes.
constexpr Pixel kColourBits = 0x00FFFFFF;

// a / n rounded to the nearest integer, halves away from zero; n > 0.
int64_t roundedQuotient(int64_t a, int64_t n)
{
    // Negative values are mirrored so that halves move away from zero: 3 / 2 gives 2 and -3 / 2
    // gives -2.
    return a >= 0 ? (2 * a + n) / (2 * n) : -((-2 * a + n) / (2 * n));
}

int64_t floorQuotient(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // Integer division cuts towards zero, so a negative inexact result is moved down by one: -7 /
    // 2 gives -4, not -3.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Narrows the steps [lo, hi] of a path along one axis (start p, travel d over
// n steps) to those that may land within [low, high]; one step of slack on
// each side covers the rounding.
void narrowSteps(int64_t p, int64_t d, int64_t n, int64_t low, int64_t high, int64_t& lo, int64_t& hi)
{
    // An axis without travel stays at p for every step, so either the range is kept whole or hi
    // below lo marks it empty.
    if (d == 0) {
        if (p < low || p > high)
            hi = lo - 1;
        return;
    }
    // Solves p + i * d / n for the step i at each bound. With p = 0, d = n = 100 and bounds 20 and
    // 29, the steps become 19 to 30 with the slack.
    int64_t a = floorQuotient((low - p) * n, d);
    int64_t b = floorQuotient((high - p) * n, d);
    // Travel in the negative direction reaches the high bound first, so the two solutions change
    // places.
    if (a > b) {
        int64_t t = a;
        a = b;
        b = t;
    }
    if (a - 1 > lo)
        lo = a - 1;
    if (b + 1 < hi)
        hi = b + 1;
}

} // namespace

IntRect IntRect::intersect(const IntRect& o) const
{
    IntRect r(maxOf(left, o.left), maxOf(top, o.top), minOf(right, o.right), minOf(bottom, o.bottom));
    // Rectangles that do not meet give a default rectangle instead of one with crossed edges.
    if (r.isEmpty())
        return IntRect();
    return r;
}

bool Surface::create(int width, int height, Pixel fill)
{
    // The old picture is dropped before the size is checked, so a failed call leaves an empty
    // surface, not the previous one.
    pixels_.reset();
    width_ = height_ = 0;
    clip_ = IntRect();
    if (width <= 0 || height <= 0 || (int64_t)width * height > (int64_t)1 << 28)
        return false;
    size_t count = (size_t)width * (size_t)height;
    pixels_.reset(new (std::nothrow) Pixel[count]);
    if (!pixels_)
        return false;
    for (size_t i = 0; i < count; ++i)
        pixels_[i] = fill;
    width_ = width;
    height_ = height;
    clip_ = IntRect(0, 0, width, height);
    return true;
}

bool Surface::copyFrom(const Surface& other)
{
    // Without this, create would release the very pixels that are to be copied.
    if (&other == this)
        return true;
    // Copying an empty surface succeeds, whereas create would report false for a zero size.
    if (other.isEmpty()) {
        pixels_.reset();
        width_ = height_ = 0;
        clip_ = IntRect();
        return true;
    }
    if (!create(other.width_, other.height_))
        return false;
    size_t count = (size_t)width_ * (size_t)height_;
    for (size_t i = 0; i < count; ++i)
        pixels_[i] = other.pixels_[i];
    // Set last, because create resets the clip to the whole surface.
    clip_ = other.clip_;
    return true;
}

Pixel Surface::pixel(int x, int y) const
{
    // Reading ignores the clip; a point outside the surface gives 0, the same value as a black
    // pixel.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return row(y)[x];
}

void Surface::setClip(const IntRect& clip)
{
    clip_ = clip.intersect(IntRect(0, 0, width_, height_));
}

void Surface::resetClip()
{
    clip_ = IntRect(0, 0, width_, height_);
}

void Surface::setPixel(int x, int y, Pixel colour)
{
    if (clip_.contains(x, y))
        row(y)[x] = colour & kColourBits;
}

void Surface::fillRect(const IntRect& r, Pixel colour)
{
    IntRect area = r.intersect(clip_);
    colour &= kColourBits;
    for (int y = area.top; y < area.bottom; ++y) {
        Pixel* p = row(y);
        for (int x = area.left; x < area.right; ++x)
            p[x] = colour;
    }
}

void Surface::frameRect(const IntRect& r, Pixel colour)
{
    if (r.isEmpty())
        return;
    // The four edges are one pixel thick and lie inside r; fillRect clips each of them.
    fillRect(IntRect(r.left, r.top, r.right, r.top + 1), colour);
    fillRect(IntRect(r.left, r.bottom - 1, r.right, r.bottom), colour);
    fillRect(IntRect(r.left, r.top, r.left + 1, r.bottom), colour);
    fillRect(IntRect(r.right - 1, r.top, r.right, r.bottom), colour);
}

void Surface::drawLine(int x1, int y1, int x2, int y2, Pixel colour, int width)
{
    if (clip_.isEmpty())
        return;
    if (width < 1)
        width = 1;
    colour &= kColourBits;
    // The differences are taken in 64 bits, since two far-apart int coordinates could overflow an
    // int.
    const int64_t dx = (int64_t)x2 - x1;
    const int64_t dy = (int64_t)y2 - y1;
    // One step per pixel of the longer axis leaves no gaps. Steps run from 0 to n - 1, so the end
    // point is not drawn: 0,0 to 3,0 colours x = 0, 1 and 2, and equal end points draw nothing.
    const int64_t n = maxOf64(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (n == 0)
        return;
    // For width 4 this gives 2 before and 1 after, so the square covers x - 2 to x + 1; for width
    // 3 it is 1 on both sides.
    const int before = width / 2;          // square reaches this far left / up
    const int after = width - 1 - before;  // and this far right / down
    // Only the steps whose square can touch the clip are visited, so far-away
    // end points cost nothing.
    int64_t lo = 0, hi = n - 1;
    // The clip is widened by the reach of the square, because a centre outside it can still colour
    // pixels inside.
    narrowSteps(x1, dx, n, (int64_t)clip_.left - after, (int64_t)clip_.right - 1 + before, lo, hi);
    narrowSteps(y1, dy, n, (int64_t)clip_.top - after, (int64_t)clip_.bottom - 1 + before, lo, hi);
    if (lo < 0)
        lo = 0;
    if (hi > n - 1)
        hi = n - 1;
    for (int64_t i = lo; i <= hi; ++i) {
        const int64_t x = x1 + roundedQuotient(i * dx, n);
        const int64_t y = y1 + roundedQuotient(i * dy, n);
        if (width == 1) {
            // Still tested for each point, as the slack in the step range can admit points just
            // outside the clip.
            if (x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom)
                row((int)y)[x] = colour;
            continue;
        }
        // Compared in 64 bits, before the coordinates are narrowed to int for the fill.
        if (x + after < clip_.left || x - before >= clip_.right || y + after < clip_.top ||
            y - before >= clip_.bottom)
            continue;
        fillRect(IntRect((int)(x - before), (int)(y - before), (int)(x + after + 1), (int)(y + after + 1)), colour);
    }
}

namespace {

// The part of a copy that lies inside both the source and the destination's
// clip: adjusts the source rectangle and the destination corner together.
bool clipCopy(const Surface& src, IntRect& s, int& dx, int& dy, const IntRect& clip)
{
    IntRect inside = s.intersect(IntRect(0, 0, src.width(), src.height()));
    if (inside.isEmpty())
        return false;
    // Cutting the source moves the destination by the same amount. A source from x = -2 to 8 sent
    // to 10 becomes 0 to 8 sent to 12; a clip starting at 15 then leaves 3 to 8 sent to 15.
    dx += inside.left - s.left;
    dy += inside.top - s.top;
    s = inside;
    IntRect dest(dx, dy, dx + s.width(), dy + s.height());
    IntRect visible = dest.intersect(clip);
    if (visible.isEmpty())
        return false;
    s.left += visible.left - dest.left;
    s.top += visible.top - dest.top;
    s.right = s.left + visible.width();
    s.bottom = s.top + visible.height();
    dx = visible.left;
    dy = visible.top;
    return true;
}

} // namespace

bool Surface::createEnlarged(const Surface& src, const IntRect& part, int scale)
{
    // The part must lie wholly inside src, so it must equal its own intersection with it. src must
    // be a different surface, because create releases this one's pixels before the copy.
    if (scale < 1 || part.isEmpty() || part.intersect(IntRect(0, 0, src.width(), src.height())) != part ||
        !create(part.width() * scale, part.height() * scale))
        return false;
    for (int y = 0; y < height_; ++y) {
        // Division repeats each source row and column scale times: at scale 3, rows 0 to 2 all
        // show the first row of the part.
        const Pixel* from = src.row(part.top + y / scale) + part.left;
        Pixel* to = row(y);
        for (int x = 0; x < width_; ++x)
            to[x] = from[x / scale];
    }
    return true;
}

void Surface::blit(const Surface& src, const IntRect& sourceRect, int destX, int destY)
{
    IntRect s = sourceRect;
    if (!clipCopy(src, s, destX, destY, clip_))
        return;
    for (int y = 0; y < s.height(); ++y) {
        const Pixel* from = src.row(s.top + y) + s.left;
        Pixel* to = row(destY + y) + destX;
        for (int x = 0; x < s.width(); ++x)
            to[x] = from[x];
    }
}

void Surface::blitTransparent(const Surface& src, const IntRect& sourceRect, int destX, int destY,
                              Pixel transparent)
{
    IntRect s = sourceRect;
    if (!clipCopy(src, s, destX, destY, clip_))
        return;
    for (int y = 0; y < s.height(); ++y) {
        const Pixel* from = src.row(s.top + y) + s.left;
        Pixel* to = row(destY + y) + destX;
        // The whole pixel value is compared, so the transparent colour has to be given with its
        // top byte zero to match stored pixels.
        for (int x = 0; x < s.width(); ++x)
            if (from[x] != transparent)
                to[x] = from[x];
    }
}

namespace {

int blendChannel(int colour, int old, int a)
{
    // Adding 127 rounds the division: colour 200 over 100 at coverage 64 gives (12800 + 19100 +
    // 127) / 255 = 125. Coverage 0 returns old and 255 returns colour.
    return (colour * a + old * (255 - a) + 127) / 255;
}

} // namespace

int Surface::drawText(const Font& font, int x, int baseline, const char* text, Pixel colour)
{
    if (!text)
        return x;
    colour &= kColourBits;
    const int cr = redOf(colour), cg = greenOf(colour), cb = blueOf(colour);
    for (const char* c = text; *c; ++c) {
        // The cast keeps bytes above 127 from turning into negative glyph numbers where char is
        // signed.
        const Glyph& g = font.glyph((unsigned char)*c);
        const int left = x + g.left;
        const int top = baseline - g.top;
        IntRect box = IntRect(left, top, left + g.width, top + g.height).intersect(clip_);
        for (int y = box.top; y < box.bottom; ++y) {
            // Coverage rows are g.width bytes long without padding. Row and column count from the
            // unclipped corner, so a glyph cut by the clip still shows its right part.
            const uint8_t* cover = font.coverage + g.offset + (size_t)(y - top) * g.width;
            Pixel* p = row(y);
            for (int px = box.left; px < box.right; ++px) {
                const int a = cover[px - left];
                if (a == 0)
                    continue;
                const Pixel old = p[px];
                p[px] = a == 255 ? colour
                                 : rgb(blendChannel(cr, redOf(old), a), blendChannel(cg, greenOf(old), a),
                                       blendChannel(cb, blueOf(old), a));
            }
        }
        // The position advances even when the glyph was clipped away, so the returned x does not
        // depend on the clip.
        x += g.advance;
    }
    return x;
}

int textWidth(const Font& font, const char* text)
{
    int width = 0;
    // Sums the same advances that drawText uses, so drawing at x returns x plus this width; a null
    // text measures 0.
    if (text)
        for (const char* c = text; *c; ++c)
            width += font.glyph((unsigned char)*c).advance;
    return width;
}

} // namespace platform
