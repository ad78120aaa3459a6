/*
 * Makes bitmaps from a resource or at a given size: each constructor prepares a platform surface
 * and hands it to adopt, and the destructor deletes it.
 */
#include "toolkit/Graphics.h"

#include <new>

#include "platform/Resources.h"
#include "shell/Module.h"

namespace toolkit {

const Color kBlack(0, 0, 0);

Bitmap::Bitmap(int32_t resourceId)
{
    platform::Surface* loaded = new (std::nothrow) platform::Surface();
    if (loaded && !platform::loadBitmapResource(shell::PluginModule::instance().handle(), resourceId, *loaded)) {
        delete loaded;
        loaded = nullptr;
    }
    adopt(loaded);
}

Bitmap::Bitmap(const Point& size)
{
    platform::Surface* made = new (std::nothrow) platform::Surface();
    if (made && !made->create(size.x, size.y)) {
        delete made;
        made = nullptr;
    }
    adopt(made);
}

Bitmap::~Bitmap() { delete surface_; }

// Takes ownership of the surface; null, left by a failed allocation, load or create, gives a size
// of 0 x 0.
void Bitmap::adopt(platform::Surface* surface)
{
    surface_ = surface;
    width_ = surface ? surface->width() : 0;
    height_ = surface ? surface->height() : 0;
}

} // namespace toolkit
