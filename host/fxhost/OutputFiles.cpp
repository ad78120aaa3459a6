#include "OutputFiles.h"

#include <fstream>

#include "System.h"

namespace fxhost {

namespace {

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBig32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    putBig32(png, (uint32_t)data.size());
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBig32(png, crc32(png.data() + start, png.size() - start));
}

} // namespace

std::vector<uint8_t> encodePng(const platform::Surface& picture)
{
    const int width = picture.width(), height = picture.height();
    std::vector<uint8_t> raw;
    raw.reserve((size_t)height * (1 + (size_t)width * 3));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const platform::Pixel p = picture.pixel(x, y);
            raw.push_back((uint8_t)platform::redOf(p));
            raw.push_back((uint8_t)platform::greenOf(p));
            raw.push_back((uint8_t)platform::blueOf(p));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t size = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + size == raw.size() ? 1 : 0);
        z.push_back((uint8_t)size);
        z.push_back((uint8_t)(size >> 8));
        z.push_back((uint8_t)~size);
        z.push_back((uint8_t)(~size >> 8));
        z.insert(z.end(), raw.begin() + (long)at, raw.begin() + (long)(at + size));
        at += size;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBig32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, (uint32_t)width);
    putBig32(header, (uint32_t)height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const std::string temporary = path + ".part" + std::to_string(processId());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
        if (!file.good()) {
            file.close();
            removeFileNow(temporary.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
    if (!replaceFile(temporary, path, error)) {
        removeFileNow(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace fxhost
