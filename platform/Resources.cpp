/*
 * Turns BMP data into a Surface and finds that data by number. Loading on Windows asks the
 * module's resources; elsewhere it searches a table that registration calls must have filled
 * beforehand. Both ways end in the same decoder, which checks the header and sizes before it reads
 * a pixel and leaves the target empty when it refuses a picture.
 */
#include "platform/Resources.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {

namespace {

uint32_t read32(const uint8_t* p)
{
    // Assembles the value byte by byte, lowest first, so neither alignment nor the machine's byte
    // order matters.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint16_t read16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

constexpr uint32_t kRgbCompression = 0;
constexpr uint32_t kBitFieldsCompression = 3;

} // namespace

bool decodeBitmap(const uint8_t* data, size_t size, Surface& out)
{
    out.create(0, 0);
    if (!data)
        return false;
    size_t pixelsAt = 0;
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        pixelsAt = read32(data + 10);
        data += 14;
        size -= 14;
        if (pixelsAt < 14)
            return false;
        // The stored offset counts from the file header, which data has just passed: 54 becomes
        // 40. The check above keeps the subtraction from wrapping.
        pixelsAt -= 14;
    }
    if (size < 40)
        return false;
    const uint32_t headerSize = read32(data);
    const int32_t width = (int32_t)read32(data + 4);
    const int32_t rawHeight = (int32_t)read32(data + 8);
    const uint16_t bits = read16(data + 14);
    const uint32_t compression = read32(data + 16);
    const uint32_t coloursUsed = read32(data + 32);
    // INT32_MIN is refused because its sign cannot be turned when the height is made positive
    // below.
    if (headerSize < 40 || headerSize > size || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return false;
    if (bits != 24 && bits != 32)
        return false;
    // 32-bit pictures may name their channel masks; only the usual layout is read.
    size_t masks = 0;
    if (compression == kBitFieldsCompression) {
        if (bits != 32 || size < 52 || read32(data + 40) != 0x00FF0000 || read32(data + 44) != 0x0000FF00 ||
            read32(data + 48) != 0x000000FF)
            return false;
        // A 40-byte header is followed by the three masks, 12 bytes; a longer header already
        // contains them.
        masks = headerSize == 40 ? 12 : 0;
    } else if (compression != kRgbCompression) {
        return false;
    }
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    // With no file header to give the offset, pixels follow the header, the masks and a palette of
    // four bytes per colour.
    if (pixelsAt == 0)
        pixelsAt = headerSize + masks + (size_t)coloursUsed * 4;
    // Rows are padded to four bytes: 5 pixels of 24 bits give (120 + 31) / 32 = 4 words, so 16
    // bytes.
    const size_t stride = (((size_t)width * bits + 31) / 32) * 4;
    // The offset is compared with size first, so that size - pixelsAt cannot wrap; the products
    // are formed in 64 bits.
    if ((uint64_t)width * (uint64_t)height > ((uint64_t)1 << 26) || pixelsAt > size ||
        (uint64_t)stride * (uint64_t)height > (uint64_t)(size - pixelsAt))
        return false;
    if (!out.create(width, height))
        return false;
    const size_t step = bits / 8;
    for (int32_t y = 0; y < height; ++y) {
        // Bottom-up pictures store the last row first, so row 0 reads the final stored row.
        const uint8_t* from = data + pixelsAt + stride * (size_t)(topDown ? y : height - 1 - y);
        Pixel* to = out.row(y);
        // Channels are stored blue, green, red; a fourth byte is stepped over unread.
        for (int32_t x = 0; x < width; ++x, from += step)
            to[x] = rgb(from[2], from[1], from[0]);
    }
    return true;
}

#if defined(_WIN32)

bool loadBitmapResource(void* module, int id, Surface& out)
{
    out.create(0, 0);
    HMODULE handle = (HMODULE)module;
    HRSRC found = FindResourceA(handle, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2)); // RT_BITMAP
    if (!found)
        return false;
    DWORD size = SizeofResource(handle, found);
    HGLOBAL loaded = LoadResource(handle, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // Bitmap resources carry no file header, which the decoder accepts. The locked memory belongs
    // to the module and is not freed here.
    return data && decodeBitmap((const uint8_t*)data, size, out);
}

void registerEmbeddedBitmap(int, const uint8_t*, size_t) {}

#else

namespace {

// Keeps just the pointer, so the picture's bytes must outlive the table.
struct EmbeddedBitmap {
    int id;
    const uint8_t* data;
    size_t size;
};

// Filled during static initialisation, before anything can load: a plain
// array in zero-initialised storage, so it is ready whatever the order.
constexpr int kMaxEmbedded = 128;
EmbeddedBitmap embedded[kMaxEmbedded];
int embeddedCount = 0;

} // namespace

void registerEmbeddedBitmap(int id, const uint8_t* data, size_t size)
{
    for (int i = 0; i < embeddedCount; ++i)
        if (embedded[i].id == id) {
            embedded[i] = {id, data, size};
            return;
        }
    // When 128 different ids are held, a further one is not added, and loading it returns false.
    if (embeddedCount < kMaxEmbedded)
        embedded[embeddedCount++] = {id, data, size};
}

bool loadBitmapResource(void*, int id, Surface& out)
{
    for (int i = 0; i < embeddedCount; ++i)
        if (embedded[i].id == id)
            return decodeBitmap(embedded[i].data, embedded[i].size, out);
    out.create(0, 0);
    return false;
}

#endif

} // namespace platform
