// Geometry, colours, font descriptions and counted bitmaps of the widget
// toolkit. Bitmaps hold their pixels in a raster surface of the platform
// layer, so every picture is the same pixel for pixel on every system.
#pragma once

#include <cstdint>

#include "framework/BaseObject.h"
#include "framework/TextString.h"
#include "platform/Window.h"

namespace toolkit {

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    Point() = default;
    Point(int32_t x, int32_t y) : x(x), y(y) {}
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    Rect() = default;
    Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) : left(left), top(top), right(right), bottom(bottom)
    {
    }
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Color {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;

    Color() = default;
    Color(int32_t red, int32_t green, int32_t blue) : red(red), green(green), blue(blue) {}
    platform::Pixel pixel() const { return platform::rgb(red, green, blue); }
    bool operator==(const Color& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

extern const Color kBlack;

struct LineStyle {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t width = 1;

    LineStyle() = default;
    LineStyle(const Color& c, int32_t width) : red(c.red), green(c.green), blue(c.blue), width(width) {}
    platform::Pixel pixel() const { return platform::rgb(red, green, blue); }
};

// Copied wherever it is stored. The style travels along but does not change
// the font that is made from it.
class FontSpec {
public:
    FontSpec() = default;
    FontSpec(const char* faceName, int32_t size, int32_t style) : style_(style), size_(size)
    {
        faceName_.assign(faceName);
    }
    FontSpec(const FontSpec& other) { *this = other; }
    FontSpec& operator=(const FontSpec& other)
    {
        if (this != &other) {
            faceName_.assign(other.faceName_);
            style_ = other.style_;
            size_ = other.size_;
            color_ = other.color_;
        }
        return *this;
    }

    const TextString& faceName() const { return faceName_; }
    int32_t style() const { return style_; }
    int32_t size() const { return size_; }
    const Color& color() const { return color_; }
    void setColor(const Color& c) { color_ = c; }

private:
    TextString faceName_;
    int32_t style_ = 1;
    int32_t size_ = 12;
    Color color_;
};

// Reference counted, starting at 1. Without pixels (a resource that could not
// be loaded, or memory that was short) it measures 0 x 0 and draws nothing.
class Bitmap : public RefCounted {
public:
    // The library's bitmap resource with that number.
    explicit Bitmap(int32_t resourceId);
    // A black picture of that size for drawing into.
    explicit Bitmap(const Point& size);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Null when the bitmap has no pixels.
    platform::Surface* surface() const { return surface_; }

protected:
    ~Bitmap() override;

private:
    void adopt(platform::Surface* surface);

    int32_t width_ = 0;
    int32_t height_ = 0;
    platform::Surface* surface_ = nullptr;
};

} // namespace toolkit
