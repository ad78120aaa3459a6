/*
 * Turns bitmaps into Surface pixels, both from a resource linked into the program and from bytes
 * in memory, and checks the colours that come out. For the memory tests picture() assembles the
 * bytes with put16 and put32, and platform::decodeBitmap reads them back. One test expects the
 * same four colours from several layouts. Another shortens the data or alters header bytes at
 * fixed positions and expects a refusal, so it depends on the exact order in which picture()
 * writes its fields.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Resources.h"

using platform::rgb;
using platform::Surface;

namespace {

// probe3x2.bmp, linked into this program as bitmap 7 by add_vandrel_bitmaps.
TEST(BitmapResources, LoadsAnEmbeddedPictureByItsNumber)
{
    Surface s;
    ASSERT_TRUE(platform::loadBitmapResource(nullptr, 7, s));
    ASSERT_EQ(s.width(), 3);
    ASSERT_EQ(s.height(), 2);
    EXPECT_EQ(s.pixel(0, 0), rgb(255, 0, 0));
    EXPECT_EQ(s.pixel(1, 0), rgb(0, 255, 0));
    EXPECT_EQ(s.pixel(2, 0), rgb(0, 0, 255));
    EXPECT_EQ(s.pixel(0, 1), rgb(1, 2, 3));
    EXPECT_EQ(s.pixel(1, 1), rgb(250, 251, 252));
    EXPECT_EQ(s.pixel(2, 1), rgb(128, 64, 32));

    // The surface still holds the 3 x 2 picture here, so the failed load has to empty it as well
    // as return false.
    EXPECT_FALSE(platform::loadBitmapResource(nullptr, 8, s));
    EXPECT_TRUE(s.isEmpty());
}

// Appends the lowest byte first, as bitmap headers need, whatever the machine's own byte order:
// 0xFF00 becomes 00 FF 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

// A 2 x 2 picture: top row (10,20,30) (40,50,60), bottom row (70,80,90) (100,110,120).
std::vector<uint8_t> picture(int bits, bool topDown, bool fileHeader, uint32_t compression = 0)
{
    const uint8_t colours[2][2][3] = {{{10, 20, 30}, {40, 50, 60}}, {{70, 80, 90}, {100, 110, 120}}};
    std::vector<uint8_t> pixels;
    for (int r = 0; r < 2; ++r) {
        // Bottom-up pictures store their last row first, so r = 0 takes row 1.
        const int row = topDown ? r : 1 - r;
        size_t start = pixels.size();
        for (int x = 0; x < 2; ++x) {
            pixels.push_back(colours[row][x][2]);
            pixels.push_back(colours[row][x][1]);
            pixels.push_back(colours[row][x][0]);
            if (bits == 32)
                pixels.push_back(0);
        }
        // Rows are padded to a multiple of four bytes, counted from the row's own start: two
        // 24-bit pixels take 6 bytes and get 2 zeros, two 32-bit ones take 8 and get none.
        while ((pixels.size() - start) % 4)
            pixels.push_back(0);
    }
    std::vector<uint8_t> masks;
    if (compression == 3) {
        put32(masks, 0xFF0000);
        put32(masks, 0xFF00);
        put32(masks, 0xFF);
    }
    std::vector<uint8_t> b;
    // Distance from the start of the data to the pixels: 14 + 40 = 54 with a file header, 66 when
    // the three masks follow.
    const uint32_t offset = (fileHeader ? 14 : 0) + 40 + (uint32_t)masks.size();
    if (fileHeader) {
        b.push_back('B');
        b.push_back('M');
        put32(b, offset + (uint32_t)pixels.size());
        put32(b, 0);
        put32(b, offset);
    }
    put32(b, 40);
    put32(b, 2);
    // A negative height marks top-down rows; -2 is stored as 0xFFFFFFFE.
    put32(b, topDown ? (uint32_t)-2 : 2u);
    put16(b, 1);
    put16(b, (uint16_t)bits);
    put32(b, compression);
    put32(b, (uint32_t)pixels.size());
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), masks.begin(), masks.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(BitmapResources, DecodesTheUsualUncompressedLayouts)
{
    struct Case {
        int bits;
        bool topDown, fileHeader;
        uint32_t compression;
    } cases[] = {{24, false, true, 0}, {24, true, true, 0}, {32, false, false, 0}, {32, true, false, 0},
                 {32, false, true, 3}, {32, false, false, 3}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = picture(c.bits, c.topDown, c.fileHeader, c.compression);
        Surface s;
        ASSERT_TRUE(platform::decodeBitmap(data.data(), data.size(), s))
            << c.bits << " bits, top-down " << c.topDown << ", file header " << c.fileHeader;
        EXPECT_EQ(s.pixel(0, 0), rgb(10, 20, 30));
        EXPECT_EQ(s.pixel(1, 0), rgb(40, 50, 60));
        EXPECT_EQ(s.pixel(0, 1), rgb(70, 80, 90));
        EXPECT_EQ(s.pixel(1, 1), rgb(100, 110, 120));
    }
}

TEST(BitmapResources, RefusesDamagedOrUnsupportedPictures)
{
    const std::vector<uint8_t> good = picture(24, false, true);
    Surface s;
    for (size_t cut = 0; cut < good.size(); ++cut) // every truncation fails cleanly
        EXPECT_FALSE(platform::decodeBitmap(good.data(), cut, s)) << cut;

    std::vector<uint8_t> paletted = picture(24, false, false);
    // Without a file header the low byte of the bit count sits at 4 + 4 + 4 + 2 = 14, and the
    // compression field used below starts at 16.
    paletted[14] = 8;
    EXPECT_FALSE(platform::decodeBitmap(paletted.data(), paletted.size(), s));
    std::vector<uint8_t> packed = picture(24, false, false);
    packed[16] = 1; // run-length compressed
    EXPECT_FALSE(platform::decodeBitmap(packed.data(), packed.size(), s));
    std::vector<uint8_t> huge = picture(24, false, false);
    huge[7] = 0x7F; // width 2^31 - ...: more than any editor picture
    EXPECT_FALSE(platform::decodeBitmap(huge.data(), huge.size(), s));
    std::vector<uint8_t> farOffset = picture(24, false, true);
    // Bytes 10 and 11 belong to the pixel offset, which becomes 65535 in data of 70 bytes.
    farOffset[10] = 0xFF;
    farOffset[11] = 0xFF;
    EXPECT_FALSE(platform::decodeBitmap(farOffset.data(), farOffset.size(), s));
    EXPECT_FALSE(platform::decodeBitmap(nullptr, 100, s));
    EXPECT_TRUE(s.isEmpty());
}

} // namespace
