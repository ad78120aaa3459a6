// The files fxhost writes: each whole or not at all, and pictures as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"

namespace fxhost {

// Written beside the destination and moved over it, so a file is whole or absent.
bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// An 8-bit RGB PNG in stored (uncompressed) deflate blocks, so no compression library is needed.
std::vector<uint8_t> encodePng(const platform::Surface& picture);

} // namespace fxhost
