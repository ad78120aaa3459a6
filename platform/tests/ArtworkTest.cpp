// The committed editor artwork, as the editors rely on it: sizes and frame
// layouts, and pure red only where it is the transparent colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Resources.h"
#include "platform/tests/EditorTestSupport.h"

using platform::rgb;
using platform::Surface;

namespace {

// Adds one for each pixel that equals rgb(255, 0, 0) exactly, so a near red such as (254, 0, 0) is
// not counted. An empty surface gives 0.
int redPixels(const Surface& s)
{
    int count = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            count += s.pixel(x, y) == rgb(255, 0, 0);
    return count;
}

TEST(Artwork, EveryPictureHasItsSizeAndNoStrayTransparentColour)
{
    const struct {
        const char* file;
        int width, height;
    } pictures[] = {
        {"equaliser/artwork/panel.bmp", 273, 283}, {"shell/artwork/knob-strip.bmp", 36, 5436},
        {"equaliser/artwork/response.bmp", 234, 108}, {"shell/artwork/switch.bmp", 14, 28},
        {"equaliser/artwork/scale-switch.bmp", 26, 228}, {"reverb/artwork/background.bmp", 232, 144},
        {"polytap/artwork/background.bmp", 540, 380}, {"polytap/artwork/column.bmp", 54, 362},
        {"polytap/artwork/sync-button.bmp", 46, 24}, {"polytap/artwork/pad.bmp", 45, 44},
        {"polytap/artwork/slider.bmp", 57, 13}, {"polytap/artwork/slider-handle.bmp", 2, 13},
    };
    for (const auto& p : pictures) {
        Surface s;
        // A picture that fails to load ends the whole test here, so the ones after it in the table
        // go unchecked; a wrong size or a red pixel is reported and the loop goes on.
        ASSERT_TRUE(loadArtwork(p.file, s)) << p.file;
        EXPECT_EQ(s.width(), p.width) << p.file;
        EXPECT_EQ(s.height(), p.height) << p.file;
        EXPECT_EQ(redPixels(s), 0) << p.file;
    }
    Surface handle;
    ASSERT_TRUE(loadArtwork("polytap/artwork/pad-handle.bmp", handle));
    EXPECT_EQ(handle.width(), 5);
    EXPECT_EQ(handle.height(), 5);
    EXPECT_GT(redPixels(handle), 0);
    // The handle has 5 x 5 = 25 pixels, so with the check above between 1 and 24 must be red: some
    // transparent, at least one visible.
    EXPECT_LT(redPixels(handle), 25) << "a handle that is all transparent shows nothing";
}

// The strip stacks its frames downwards, 5436 / 36 = 151 of them, numbered 0 to 150, which makes
// 75 the middle position.
TEST(Artwork, KnobPointerTurnsClockwiseFromLowerLeftToLowerRight)
{
    Surface strip;
    ASSERT_TRUE(loadArtwork("shell/artwork/knob-strip.bmp", strip));
    // The brightest pixel of a frame is on the pointer; find where it lies.
    auto pointer = [&](int frame, int& x, int& y) {
        // Starting below the darkest possible sum, 0, means the first pixel is always taken, so x
        // and y are set even for an all-black frame.
        int best = -1;
        for (int py = 0; py < 36; ++py)
            for (int px = 0; px < 36; ++px) {
                // Frame 150 starts at row 5400 and ends at 5435, the last row of the strip.
                const platform::Pixel p = strip.pixel(px, frame * 36 + py);
                const int light = platform::redOf(p) + platform::greenOf(p) + platform::blueOf(p);
                // On equal brightness the first pixel found stays, the topmost and then the
                // leftmost.
                if (light > best)
                    best = light, x = px, y = py;
            }
    };
    int x, y;
    pointer(0, x, y);
    EXPECT_LT(x, 18);
    EXPECT_GT(y, 18);
    pointer(75, x, y);
    EXPECT_NEAR(x, 18, 1);
    EXPECT_LT(y, 12);
    pointer(150, x, y);
    EXPECT_GT(x, 18);
    EXPECT_GT(y, 18);
    pointer(37, x, y); // a quarter of the way: up and to the left
    EXPECT_LT(x, 14);
    EXPECT_LT(y, 18);
}

TEST(Artwork, TwoStateBitmapsDifferBetweenTheirHalves)
{
    const struct {
        const char* file;
        int frameHeight;
    } switches[] = {{"shell/artwork/switch.bmp", 14},
                    {"polytap/artwork/sync-button.bmp", 12},
                    {"equaliser/artwork/scale-switch.bmp", 114}};
    for (const auto& sw : switches) {
        Surface s;
        ASSERT_TRUE(loadArtwork(sw.file, s));
        int differing = 0;
        // Each pixel is compared with the one a frame lower, so the bitmap must be two frames
        // high, as 28 rows are for a frame height of 14.
        for (int y = 0; y < sw.frameHeight; ++y)
            for (int x = 0; x < s.width(); ++x)
                differing += s.pixel(x, y) != s.pixel(x, y + sw.frameHeight);
        // More than one row's worth must differ: for the 14-pixel-wide switch, at least 15 of its
        // 196 pixels.
        EXPECT_GT(differing, s.width()) << sw.file;
    }
}

// This program links the equaliser's set as an editor library does.
TEST(Artwork, LinkedSetLoadsByResourceNumber)
{
    const struct {
        int id;
        const char* file;
    } set[] = {{128, "equaliser/artwork/panel.bmp"}, {129, "shell/artwork/knob-strip.bmp"},
               {131, "equaliser/artwork/response.bmp"}, {132, "shell/artwork/switch.bmp"},
               {133, "equaliser/artwork/scale-switch.bmp"}};
    for (const auto& entry : set) {
        Surface linked, file;
        ASSERT_TRUE(platform::loadBitmapResource(nullptr, entry.id, linked)) << entry.id;
        ASSERT_TRUE(loadArtwork(entry.file, file));
        // Equal sizes must be settled before the row comparison, which takes its row count and
        // length from the file's picture and reads as much from the linked one.
        ASSERT_EQ(linked.width(), file.width());
        ASSERT_EQ(linked.height(), file.height());
        for (int y = 0; y < file.height(); ++y)
            ASSERT_EQ(std::memcmp(linked.row(y), file.row(y), (size_t)file.width() * 4), 0) << entry.id << " row " << y;
    }
    Surface none;
    EXPECT_FALSE(platform::loadBitmapResource(nullptr, 1000, none)) << "the reverb's set is not linked here";
}

} // namespace
