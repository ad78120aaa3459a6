/*
 * Paints on small surfaces and compares the pixels that changed with positions listed by hand or
 * computed by a plain reference loop. The drawing tests start from a known background, draw,
 * gather the changed positions with inked() and compare them as text made by show(), so a failure
 * prints coordinates. Blits are also checked colour by colour, and text is checked against the
 * glyph tables it is drawn from. The last tests cover refused sizes and the choice of a font by
 * face, size and weight.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Fonts.h"
#include "platform/Surface.h"

using platform::IntRect;
using platform::Pixel;
using platform::Surface;
using platform::rgb;

namespace {

// Paper and ink must differ, since inked() recognises a painted pixel by its colour alone.
constexpr Pixel kPaper = rgb(10, 20, 30);
constexpr Pixel kInk = rgb(200, 100, 50);

typedef std::set<std::pair<int, int>> Points;

// Scans the whole raster and keeps the positions whose colour is not the background. Something
// painted in the background colour goes unseen. The set drops the order of painting and repeated
// hits, so two drawings compare equal when they cover the same pixels.
Points inked(const Surface& s, Pixel background = kPaper)
{
    Points points;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.pixel(x, y) != background)
                points.insert({x, y});
    return points;
}

// The set is sorted by x and then y, so equal sets give equal text.
std::string show(const Points& points)
{
    std::string text;
    for (const auto& p : points)
        text += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    return text;
}

struct LineCase {
    int x1, y1, x2, y2, width;
    Points expected;
};

TEST(SurfaceLine, PaintsThePathWithoutItsEndPoint)
{
    // The longer axis moves one pixel a step and the other is rounded. From (0,0) to (4,2) y runs
    // 0, 0.5, 1, 1.5 and gives 0, 1, 1, 2; from (4,2) back it falls by the same amounts and gives
    // 2, 1, 1, 0. An even pen reaches one pixel further left and up: width 2 at (2,2) covers
    // columns and rows 1 to 2.
    const std::vector<LineCase> cases = {
        {0, 0, 4, 0, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 0, 3, 1, {{0, 0}, {0, 1}, {0, 2}}},
        {0, 0, 4, 2, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},  // halves round away from the start
        {4, 2, 0, 0, 1, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},  // the reverse is its own path
        {0, 0, 1, 3, 1, {{0, 0}, {0, 1}, {1, 2}}},
        {3, 3, 3, 3, 1, {}},                               // no length, no pixel
        {2, 2, 4, 2, 2, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}}, // width 2: left and above
        {5, 5, 6, 5, 3, {{4, 4}, {5, 4}, {6, 4}, {4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}}},
        {2, 2, 3, 2, 0, {{2, 2}}},                         // widths below 1 count as 1
    };
    for (const LineCase& c : cases) {
        Surface s;
        // A fresh raster for each case keeps the ink of an earlier line out of the comparison.
        ASSERT_TRUE(s.create(10, 10, kPaper));
        s.drawLine(c.x1, c.y1, c.x2, c.y2, kInk, c.width);
        EXPECT_EQ(show(inked(s)), show(c.expected))
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2 << " width " << c.width;
    }
}

TEST(SurfaceLine, WideOutlineAroundTheWholeRasterShowsOnePixelOnEveryEdge)
{
    Surface s;
    ASSERT_TRUE(s.create(10, 6, kPaper));
    // The right and bottom sides run along x = 10 and y = 6, just outside the raster. A pen of
    // width 2 covers the coordinate and the one before it, so column 9 and row 5 get ink, while at
    // x = 0 the half in column -1 is lost. Each side leaves out its end point, which the next side
    // paints as its start.
    const int path[][2] = {{0, 0}, {0, 6}, {10, 6}, {10, 0}, {0, 0}};
    for (int i = 0; i + 1 < 5; ++i)
        s.drawLine(path[i][0], path[i][1], path[i + 1][0], path[i + 1][1], kInk, 2);
    Points border;
    for (int x = 0; x < 10; ++x)
        border.insert({x, 0}), border.insert({x, 5});
    for (int y = 0; y < 6; ++y)
        border.insert({0, y}), border.insert({9, y});
    EXPECT_EQ(show(inked(s)), show(border));
}

// The visited steps are narrowed to the clip; the pixels must be exactly
// those of the whole path that fall inside it.
TEST(SurfaceLine, ClippingKeepsExactlyThePathPixelsInsideTheClip)
{
    const IntRect clip(30, 20, 70, 60);
    const int lines[][5] = {
        {0, 0, 99, 99, 1},        {99, 0, 0, 99, 2},     {-1000000, 40, 1000000, 41, 1},
        {50, -999999, 51, 999999, 3}, {10, 25, 90, 55, 2}, {69, 59, 30, 20, 1},
        {-5000, -3000, 5000, 3001, 2}, {0, 10, 99, 10, 4},  {29, 19, 71, 61, 2},
    };
    for (const auto& l : lines) {
        Surface s;
        ASSERT_TRUE(s.create(100, 80, kPaper));
        s.setClip(clip);
        s.drawLine(l[0], l[1], l[2], l[3], kInk, l[4]);

        // The reference walks the unclipped path step by step and tests each pen pixel against the
        // clip, so it shares no shortcut with the drawing code.
        Points expected;
        // The longest line takes 2,000,000 steps, and i * dx then nears 4,000,000,000,000, beyond
        // 32 bits.
        const long long dx = (long long)l[2] - l[0], dy = (long long)l[3] - l[1];
        const long long n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
        // Rounds a / d to the nearest whole number with halves away from zero. Integer division
        // cuts towards zero, so negative values are negated first: 1 / 2 gives 4 / 4 = 1 and -1 /
        // 2 gives -1. It needs d above 0; the loop below doesn't run when n is 0.
        auto rounded = [](long long a, long long d) { return a >= 0 ? (2 * a + d) / (2 * d) : -((-2 * a + d) / (2 * d)); };
        const int w = l[4];
        for (long long i = 0; i < n; ++i) {
            const long long x = l[0] + rounded(i * dx, n), y = l[1] + rounded(i * dy, n);
            // The pen is a square of w pixels starting w / 2 before the path: width 3 covers y - 1
            // to y + 1, width 4 covers y - 2 to y + 1.
            for (long long py = y - w / 2; py < y - w / 2 + w; ++py)
                for (long long px = x - w / 2; px < x - w / 2 + w; ++px)
                    if (clip.contains((int)px, (int)py))
                        expected.insert({(int)px, (int)py});
        }
        EXPECT_EQ(show(inked(s)), show(expected)) << l[0] << "," << l[1] << " to " << l[2] << "," << l[3];
    }
}

TEST(SurfaceRects, FillAndFrameStayInsideRectClipAndRaster)
{
    Surface s;
    ASSERT_TRUE(s.create(8, 6, kPaper));
    // Right and bottom are exclusive, so the frame takes columns 1 to 4 and rows 1 to 3 and leaves
    // (2,2) and (3,2) as paper.
    s.frameRect(IntRect(1, 1, 5, 4), kInk);
    EXPECT_EQ(show(inked(s)),
              show({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}));

    ASSERT_TRUE(s.create(8, 6, kPaper));
    s.setClip(IntRect(2, -10, 100, 2)); // kept within the raster
    EXPECT_EQ(s.clip(), IntRect(2, 0, 8, 2));
    // Of this rectangle the clip leaves columns 2 and 3 in rows 0 and 1.
    s.fillRect(IntRect(-5, -5, 4, 4), kInk);
    s.setPixel(7, 5, kInk); // outside the clip
    EXPECT_EQ(show(inked(s)), show({{2, 0}, {3, 0}, {2, 1}, {3, 1}}));
    s.resetClip();
    s.fillRect(IntRect(6, 4, 20, 20), kInk);
    // The second fill is cut by the raster to columns 6 and 7 in rows 4 and 5: four pixels, none
    // shared with the four already inked.
    EXPECT_EQ(inked(s).size(), 4u + 4u);
}

// Gives each pixel a colour made from its own position, so a blit that takes the wrong source
// pixel is noticed. The fixed blue of 7 differs from the paper's 30, which lets inked() see every
// copied pixel. The result of create is not looked at, so callers must pass a size that works.
Surface numbered(int w, int h)
{
    Surface s;
    s.create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.row(y)[x] = rgb(x + 1, y + 1, 7);
    return s;
}

// destX and destY say where the source rectangle's own left top corner lands, even when that
// corner is cut away. The expected pixels are spelled out so that the shift can be checked.
struct BlitCase {
    const char* what;
    IntRect source;
    int destX, destY;
    IntRect clip;
    // source pixel (sx, sy) expected at each destination (dx, dy)
    std::vector<std::vector<int>> expected; // {dx, dy, sx, sy}
};

TEST(SurfaceBlit, CopiesPixelForPixelWithinSourceRasterAndClip)
{
    const Surface src = numbered(4, 3);
    // In the second case the source starts at row -1, which doesn't exist. Destination row 0
    // therefore stays paper and source (2,0) lands on (0,1) rather than moving up to fill the gap.
    // In the third, source (3,2) moves by (-3,-2) to (0,0) and is the one pixel left.
    const std::vector<BlitCase> cases = {
        {"inside", IntRect(1, 1, 3, 3), 2, 2, IntRect(0, 0, 8, 8), {{2, 2, 1, 1}, {3, 2, 2, 1}, {2, 3, 1, 2}, {3, 3, 2, 2}}},
        {"source past its raster", IntRect(2, -1, 6, 1), 0, 0, IntRect(0, 0, 8, 8), {{0, 1, 2, 0}, {1, 1, 3, 0}}},
        {"destination off the left and top", IntRect(0, 0, 4, 3), -3, -2, IntRect(0, 0, 8, 8), {{0, 0, 3, 2}}},
        {"clip", IntRect(0, 0, 4, 3), 1, 1, IntRect(2, 2, 3, 8), {{2, 2, 1, 1}, {2, 3, 1, 2}}},
        {"empty source", IntRect(2, 2, 2, 3), 0, 0, IntRect(0, 0, 8, 8), {}},
    };
    for (const BlitCase& c : cases) {
        Surface dest;
        ASSERT_TRUE(dest.create(8, 8, kPaper));
        dest.setClip(c.clip);
        dest.blit(src, c.source, c.destX, c.destY);
        Points expectedPoints;
        for (const auto& e : c.expected) {
            expectedPoints.insert({e[0], e[1]});
            EXPECT_EQ(dest.pixel(e[0], e[1]), src.pixel(e[2], e[3])) << c.what;
        }
        // The loop above checks the colours of the listed pixels; this checks that no other pixel
        // changed.
        EXPECT_EQ(show(inked(dest)), show(expectedPoints)) << c.what;
    }
}

TEST(SurfaceBlit, TransparentColourLeavesTheDestination)
{
    Surface handle;
    ASSERT_TRUE(handle.create(3, 1));
    const Pixel red = rgb(255, 0, 0);
    handle.row(0)[0] = red;
    handle.row(0)[1] = kInk;
    handle.row(0)[2] = rgb(254, 0, 0); // near the key is not the key
    Surface dest;
    ASSERT_TRUE(dest.create(4, 1, kPaper));
    // The copy starts at column 1, so the red key pixel falls on (1,0) and has to leave the paper
    // there.
    dest.blitTransparent(handle, IntRect(0, 0, 3, 1), 1, 0, red);
    EXPECT_EQ(dest.pixel(0, 0), kPaper);
    EXPECT_EQ(dest.pixel(1, 0), kPaper);
    EXPECT_EQ(dest.pixel(2, 0), kInk);
    EXPECT_EQ(dest.pixel(3, 0), rgb(254, 0, 0));
    dest.blit(handle, IntRect(0, 0, 3, 1), 1, 0); // the opaque copy takes the key too
    EXPECT_EQ(dest.pixel(1, 0), red);
}

TEST(SurfaceText, SitsOnTheBaselineAndPaintsNoBackground)
{
    const platform::Font& font = platform::findFont("Arial", 12);
    Surface s;
    ASSERT_TRUE(s.create(60, 40, kPaper));
    const int baseline = 20, x = 10;
    const int end = s.drawText(font, x, baseline, "Hg", rgb(255, 255, 255));
    // The returned pen position is the start plus the plain sum of the advances, with no
    // adjustment between the two letters.
    EXPECT_EQ(end, x + platform::textWidth(font, "Hg"));
    EXPECT_EQ(end - x, font.glyph('H').advance + font.glyph('g').advance);

    // Ink only where a glyph has coverage; everything else keeps the paper.
    Points covered;
    int pen = x;
    for (char c : std::string("Hg")) {
        // char may be signed, so the cast keeps a byte above 127 from becoming a negative glyph
        // index.
        const platform::Glyph& g = font.glyph((unsigned char)c);
        // Coverage is stored row by row from g.offset, g.width bytes to a row. g.left shifts the
        // glyph from the pen, and g.top is how far its first row lies above the baseline.
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                if (font.coverage[g.offset + gy * g.width + gx])
                    covered.insert({pen + g.left + gx, baseline - g.top + gy});
        pen += g.advance;
    }
    EXPECT_FALSE(covered.empty());
    EXPECT_EQ(show(inked(s)), show(covered));

    // 'H' stands on the baseline (its lowest ink is the row above it), 'g' hangs below.
    int lowestH = -1, lowestG = -1, highest = 1000;
    // The set doesn't record which letter a point came from, so points are told apart by the end
    // of the advance of 'H'.
    const int hEnd = x + font.glyph('H').advance;
    for (const auto& p : covered) {
        if (p.first < hEnd)
            lowestH = std::max(lowestH, p.second);
        else
            lowestG = std::max(lowestG, p.second);
        highest = std::min(highest, p.second);
    }
    // Rows grow downwards, so the lowest ink has the largest y. With the baseline at 20, 'H' must
    // end in row 19 and 'g' must go past row 20.
    EXPECT_EQ(lowestH, baseline - 1);
    EXPECT_GT(lowestG, baseline);
    EXPECT_GE(highest, baseline - font.ascent);
}

TEST(SurfaceText, BlendsCoverageOverWhatIsThere)
{
    const platform::Font& font = platform::findFont("Verdana", 11);
    Surface black, grey;
    ASSERT_TRUE(black.create(40, 20, 0));
    ASSERT_TRUE(grey.create(40, 20, rgb(100, 100, 100)));
    black.drawText(font, 2, 14, "W", rgb(255, 255, 255));
    grey.drawText(font, 2, 14, "W", rgb(0, 0, 0));
    int partial = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const int a = platform::redOf(black.pixel(x, y)); // white over black: the coverage itself
            EXPECT_EQ(black.pixel(x, y), rgb(a, a, a));
            // Black ink adds nothing, so the grey left over is 100 * (255 - a) / 255, and adding
            // 127 rounds it to nearest. For a = 128 that is (12700 + 127) / 255 = 50.
            EXPECT_EQ(platform::redOf(grey.pixel(x, y)), (100 * (255 - a) + 127) / 255);
            partial += a > 0 && a < 255;
        }
    // Without a partly covered pixel the loop would have tested just full and empty coverage, and
    // the blending would have gone unchecked.
    EXPECT_GT(partial, 0) << "glyphs are antialiased";
}

TEST(SurfaceText, BytesOutsideAsciiDrawAsQuestionMarks)
{
    const platform::Font& font = platform::defaultFont();
    Surface a, b;
    ASSERT_TRUE(a.create(30, 20, kPaper));
    ASSERT_TRUE(b.create(30, 20, kPaper));
    // Two bytes, one above the ASCII range and one control character; both need the question
    // mark's shape and advance for the pictures to match.
    a.drawText(font, 1, 15, "\xE9\x01", kInk);
    b.drawText(font, 1, 15, "??", kInk);
    EXPECT_EQ(show(inked(a)), show(inked(b)));
    // Null text moves the pen nowhere, so the start position 0 comes back.
    EXPECT_EQ(a.drawText(font, 0, 10, nullptr, kInk), 0);
}

TEST(SurfaceMemory, RefusesSizesItCannotHold)
{
    Surface s;
    EXPECT_FALSE(s.create(0, 10));
    EXPECT_FALSE(s.create(-3, 10));
    // Both sides fit an int, but their product is 2^40 pixels, too many for 32-bit arithmetic.
    EXPECT_FALSE(s.create(1 << 20, 1 << 20));
    EXPECT_TRUE(s.isEmpty());
    s.fillRect(IntRect(0, 0, 10, 10), kInk); // drawing on nothing is harmless
    s.drawLine(0, 0, 5, 5, kInk, 3);
    // Reading a pixel outside the raster gives 0, and an empty surface has nothing inside.
    EXPECT_EQ(s.pixel(0, 0), 0u);
}

struct FontCase {
    const char* face;
    int size;
    bool bold;
    const char* family;
    int expectedSize;
    bool expectedBold;
};

TEST(Fonts, FindsFacesBySizeWithFallbacks)
{
    // The face chooses the family without regard to case, and unknown, empty or null names fall
    // back to Liberation Sans. The size then goes to the nearest one there is: 100 comes down to
    // 24 and 1 goes up to 8.
    const std::vector<FontCase> cases = {
        {"Arial", 12, false, "Liberation Sans", 12, false},
        {"arial", 9, true, "Liberation Sans", 9, true},
        {"Verdana", 11, false, "DejaVu Sans", 11, false},
        {"Helvetica", 13, false, "Liberation Sans", 12, false}, // tie between 12 and 14: the smaller
        {"Wingdings", 16, false, "Liberation Sans", 16, false},
        {"", 10, false, "Liberation Sans", 10, false},
        {nullptr, 100, false, "Liberation Sans", 24, false},
        {"Verdana", 1, false, "DejaVu Sans", 8, false},
    };
    for (const FontCase& c : cases) {
        const platform::Font& f = platform::findFont(c.face, c.size, c.bold);
        EXPECT_STREQ(f.face, c.family) << (c.face ? c.face : "null") << " " << c.size;
        EXPECT_EQ(f.pixelSize, c.expectedSize) << (c.face ? c.face : "null") << " " << c.size;
        EXPECT_EQ(f.bold, c.expectedBold) << (c.face ? c.face : "null") << " " << c.size;
    }
    // Comparing addresses shows that both calls return the same font object, not an equal copy.
    EXPECT_EQ(&platform::defaultFont(), &platform::findFont("Liberation Sans", 12));
}

TEST(Fonts, TablesAreWholeAndGrowWithSize)
{
    // With no fonts the loop below would pass without testing anything.
    ASSERT_GT(platform::fontCount(), 0);
    for (int i = 0; i < platform::fontCount(); ++i) {
        const platform::Font& f = platform::fontAt(i);
        EXPECT_GT(f.ascent, 0);
        EXPECT_GE(f.lineHeight, f.ascent);
        EXPECT_GT(f.glyph(' ').advance, 0);
        // Digits share one advance, so columns of numbers line up.
        for (char d = '1'; d <= '9'; ++d)
            EXPECT_EQ(f.glyph(d).advance, f.glyph('0').advance) << f.face << " " << f.pixelSize;
    }
    EXPECT_LT(platform::textWidth(platform::findFont("Arial", 9), "Frequency"),
              platform::textWidth(platform::findFont("Arial", 18), "Frequency"));
    EXPECT_LT(platform::textWidth(platform::findFont("Arial", 12), "Frequency"),
              platform::textWidth(platform::findFont("Arial", 12, true), "Frequency"));
}

} // namespace
