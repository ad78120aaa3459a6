// Numbered bitmap resources of a library. On Windows they are real BITMAP
// resources (windres) found through the module handle; on Linux the same
// BMP files are linked into the library under the same numbers by
// add_vandrel_bitmaps (cmake/VandrelResources.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Surface.h"

namespace platform {

// Loads bitmap `id` of `module` (the library's module handle; on Linux each
// library has its own table and the handle is not needed) into `out`.
// Uncompressed 24- and 32-bit BMP pictures, bottom-up or top-down. False,
// leaving `out` empty, when there is no such bitmap or it cannot be read.
bool loadBitmapResource(void* module, int id, Surface& out);

// Reads a BMP picture from memory, with or without its 14-byte file header.
bool decodeBitmap(const uint8_t* data, size_t size, Surface& out);

// Linux: adds an embedded picture to this library's table (the generated
// sources do this at start-up). A later entry with the same id replaces it.
void registerEmbeddedBitmap(int id, const uint8_t* data, size_t size);

} // namespace platform
