#include "toolkit/DrawContext.h"

#include <cstring>
#include <mutex>
#include <new>

#include "platform/Fonts.h"

namespace toolkit {

namespace {

// A Win32 font keeps at most 31 characters of its face name.
constexpr size_t kFaceNameChars = 31;

// Made on first use, released when the library unloads. Editors on several
// threads may paint at once, and all of them draw into this one bitmap: an
// offscreen context holds the lock from its making to its end.
std::recursive_mutex offscreenLock;
Bitmap* sharedBitmap = nullptr;

// A destructor of the library, not an exit handler of the process: at a
// host's exit it runs after the host's own teardown is over.
__attribute__((destructor)) void releaseSharedOffscreen()
{
    if (sharedBitmap)
        sharedBitmap->release();
    sharedBitmap = nullptr;
}

// Takes offscreenLock, which the offscreen context gives back when it goes.
platform::Surface* sharedSurface(platform::WindowHandle window)
{
    offscreenLock.lock();
    if (!sharedBitmap) {
        // The platform layer tells no screen size: the first window's size
        // serves, as every window of this library has its editor's size.
        int width = 0;
        int height = 0;
        if (!platform::clientSize(window, width, height))
            return nullptr;
        sharedBitmap = new (std::nothrow) Bitmap(Point(width, height));
        if (sharedBitmap && !sharedBitmap->surface()) { // memory was short: try again next time
            sharedBitmap->release();
            sharedBitmap = nullptr;
        }
    }
    return sharedBitmap ? sharedBitmap->surface() : nullptr;
}

} // namespace

Bitmap* sharedOffscreenBitmap()
{
    std::lock_guard<std::recursive_mutex> hold(offscreenLock);
    return sharedBitmap;
}

DrawContext::DrawContext(platform::Surface* target) : target_(target), selectedFont_(&platform::defaultFont()) {}

DrawContext::DrawContext(platform::Surface& target) : DrawContext(&target) {}

DrawContext::DrawContext(platform::WindowHandle window) : DrawContext(static_cast<platform::Surface*>(nullptr))
{
    window_ = window;
    paintArea_ = platform::beginPaint(window);
}

DrawContext::~DrawContext()
{
    if (window_)
        platform::endPaint(window_);
}

void DrawContext::setFillColor(const Color& c) { fillColor_ = c; }

void DrawContext::setLineStyle(const LineStyle& s) { lineStyle_ = s; }

void DrawContext::setFont(const FontSpec& f)
{
    font_ = f;
    char face[kFaceNameChars + 1];
    std::strncpy(face, f.faceName().text(), kFaceNameChars);
    face[kFaceNameChars] = 0;
    selectedFont_ = &platform::findFont(face, f.size(), false);
    textColor_ = f.color().pixel();
}

void DrawContext::setOrigin(int32_t x, int32_t y) { origin_ = Point(x, y); }

void DrawContext::offsetOrigin(int32_t dx, int32_t dy) { origin_ = Point(origin_.x + dx, origin_.y + dy); }

Point DrawContext::getOrigin() const { return origin_; }

void DrawContext::moveTo(int32_t x, int32_t y) { position_ = Point(x, y); }

void DrawContext::lineTo(int32_t x, int32_t y)
{
    if (target_)
        target_->drawLine(position_.x + origin_.x, position_.y + origin_.y, x + origin_.x, y + origin_.y,
                          lineStyle_.pixel(), lineStyle_.width);
    position_ = Point(x, y);
}

void DrawContext::drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    moveTo(x1, y1);
    lineTo(x2, y2);
}

void DrawContext::frameRect(const Rect& r)
{
    moveTo(r.left, r.top);
    lineTo(r.right, r.top);
    lineTo(r.right, r.bottom);
    lineTo(r.left, r.bottom);
    lineTo(r.left, r.top);
}

void DrawContext::fillRect(const Rect& r)
{
    if (target_)
        target_->fillRect(platform::IntRect(r.left + origin_.x, r.top + origin_.y, r.right + origin_.x,
                                            r.bottom + origin_.y),
                          fillColor_.pixel());
}

void DrawContext::drawBitmap(Bitmap* b, const Rect& source, const Rect& destination)
{
    if (!target_ || !b || !b->surface() || source.width() != destination.width() ||
        source.height() != destination.height())
        return;
    target_->blit(*b->surface(), platform::IntRect(source.left, source.top, source.right, source.bottom),
                  destination.left + origin_.x, destination.top + origin_.y);
}

void DrawContext::drawBitmapAt(Bitmap* b, const Point& p)
{
    if (b)
        drawBitmap(b, Rect(0, 0, b->width(), b->height()), Rect(p.x, p.y, p.x + b->width(), p.y + b->height()));
}

void DrawContext::drawText(const char* text, const Point& p)
{
    if (target_ && text)
        target_->drawText(*selectedFont_, p.x + origin_.x, p.y + origin_.y, text, textColor_);
}

Rect DrawContext::textBox(const char* text, const Point& p) const
{
    const int32_t width = text ? platform::textWidth(*selectedFont_, text) : 0;
    return Rect(p.x, p.y - selectedFont_->ascent, p.x + width, p.y + selectedFont_->descent);
}

void DrawContext::receiveCopy(const platform::Surface& source)
{
    if (target_) {
        target_->blit(source, platform::IntRect(0, 0, source.width(), source.height()), origin_.x, origin_.y);
        return;
    }
    if (!window_)
        return;
    // The system limits a copy into a window to the area being painted.
    const platform::IntRect shown =
        paintArea_.intersect(platform::IntRect(origin_.x, origin_.y, origin_.x + source.width(),
                                               origin_.y + source.height()));
    if (!shown.isEmpty())
        platform::present(window_, source,
                          platform::IntRect(shown.left - origin_.x, shown.top - origin_.y, shown.right - origin_.x,
                                            shown.bottom - origin_.y),
                          shown.left, shown.top);
}

OffscreenContext::OffscreenContext(platform::WindowHandle window) : DrawContext(sharedSurface(window)) {}

OffscreenContext::~OffscreenContext() { offscreenLock.unlock(); }

void OffscreenContext::copyTo(DrawContext& target)
{
    if (sharedBitmap && sharedBitmap->surface())
        target.receiveCopy(*sharedBitmap->surface());
}

} // namespace toolkit
