// A software raster that every editor draws on, so a picture is the same
// pixel for pixel on every system. Only integer arithmetic is used.
//
// Pixels are 32-bit values 0x00RRGGBB (the top byte is always zero), rows from
// top to bottom with no padding. On little-endian machines a row is therefore
// laid out B, G, R, 0 in memory: a 32-bit top-down DIB and a 24-bit-depth X
// image both take it as it is.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

struct Font;

typedef uint32_t Pixel;

constexpr Pixel rgb(int red, int green, int blue)
{
    return ((Pixel)(red & 255) << 16) | ((Pixel)(green & 255) << 8) | (Pixel)(blue & 255);
}
constexpr int redOf(Pixel p) { return (int)((p >> 16) & 255); }
constexpr int greenOf(Pixel p) { return (int)((p >> 8) & 255); }
constexpr int blueOf(Pixel p) { return (int)(p & 255); }

// Half-open: covers left <= x < right, top <= y < bottom.
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    IntRect() = default;
    IntRect(int left, int top, int right, int bottom) : left(left), top(top), right(right), bottom(bottom) {}
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    // The common part; an empty rectangle when they do not meet.
    IntRect intersect(const IntRect& other) const;
    bool operator==(const IntRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const IntRect& o) const { return !(*this == o); }
};

class Surface {
public:
    Surface() = default;
    Surface(Surface&&) = default;
    Surface& operator=(Surface&&) = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Makes a width x height raster filled with `fill`; the clip becomes the
    // whole raster. False (and an empty 0 x 0 surface) when memory is short
    // or a size is not positive.
    bool create(int width, int height, Pixel fill = 0);
    // Makes this an exact copy of another surface (pixels and clip).
    bool copyFrom(const Surface& other);
    // Makes this the part of src (which must lie inside it) enlarged `scale`
    // times: each pixel becomes a scale x scale square. False as create.
    bool createEnlarged(const Surface& src, const IntRect& part, int scale);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ <= 0 || height_ <= 0; }
    Pixel* pixels() { return pixels_.get(); }
    const Pixel* pixels() const { return pixels_.get(); }
    Pixel* row(int y) { return pixels_.get() + (size_t)y * (size_t)width_; }
    const Pixel* row(int y) const { return pixels_.get() + (size_t)y * (size_t)width_; }
    // The pixel at (x, y), or 0 outside the raster.
    Pixel pixel(int x, int y) const;

    // Every drawing operation paints only inside the clip (itself kept within
    // the raster). The clip never affects reading.
    void setClip(const IntRect& clip);
    void resetClip();
    const IntRect& clip() const { return clip_; }

    // One pixel (when inside the clip).
    void setPixel(int x, int y, Pixel colour);
    // Every pixel of r.
    void fillRect(const IntRect& r, Pixel colour);
    // The outline of r one pixel wide along its inside edges: rows r.top and
    // r.bottom - 1, columns r.left and r.right - 1 (a Win32 FrameRect).
    void frameRect(const IntRect& r, Pixel colour);

    // A solid line from (x1, y1) towards (x2, y2); the end point itself is not
    // painted, so joined segments paint each point once (as Win32 LineTo).
    // Path: n = max(|x2 - x1|, |y2 - y1|) steps; step i = 0 ... n - 1 is the
    // point (x1 + round(i * dx / n), y1 + round(i * dy / n)), halves rounded
    // away from zero. A line of zero length paints nothing.
    // Width w > 1: every path point (x, y) paints the w x w square from
    // (x - w / 2, y - w / 2) to (x - w / 2 + w - 1, y - w / 2 + w - 1), integer
    // halves: width 2 paints the point and its neighbours to the left, above
    // and above-left, so a width-2 horizontal line at row y covers rows y - 1
    // and y, and the outline (0,0)-(0,H)-(W,H)-(W,0)-(0,0) shows one pixel on
    // every edge of a W x H raster. Widths below 1 count as 1.
    void drawLine(int x1, int y1, int x2, int y2, Pixel colour, int width = 1);

    // Copies the source rectangle of src with its top-left corner at
    // (destX, destY), pixel for pixel, without scaling or blending. Parts of
    // the source rectangle outside src are not copied. src may be this surface
    // only when the two areas do not overlap.
    void blit(const Surface& src, const IntRect& sourceRect, int destX, int destY);
    // As blit, leaving the pixels whose colour equals `transparent` untouched.
    void blitTransparent(const Surface& src, const IntRect& sourceRect, int destX, int destY, Pixel transparent);

    // Draws ASCII text (32 ... 126; other bytes show as '?') with the glyphs'
    // coverage blended over what is there: each channel becomes
    // (colour * a + old * (255 - a) + 127) / 255 with coverage a, so no
    // background is painted. (x, baseline) is the left end of the baseline;
    // glyph rows above it are rows < baseline. Returns the x after the text.
    int drawText(const Font& font, int x, int baseline, const char* text, Pixel colour);

private:
    std::unique_ptr<Pixel[]> pixels_;
    int width_ = 0;
    int height_ = 0;
    IntRect clip_;
};

// The advance width of a text in a font: where drawText's result lies from x.
int textWidth(const Font& font, const char* text);

} // namespace platform
