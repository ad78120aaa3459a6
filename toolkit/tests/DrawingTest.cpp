// The drawing context on a raster surface of the test's own, and the frame
// strips drawn through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/Fonts.h"
#include "toolkit/DrawContext.h"
#include "toolkit/Widgets.h"

using namespace toolkit;

namespace {

// touched() takes this colour for untouched, so pixels drawn in it go uncounted. Read by rowOf it
// would be row 51410, far past any bitmap made here.
constexpr platform::Pixel kPaper = platform::rgb(200, 210, 220);

// Every pixel names its own position: red and green the row, blue the column.
platform::Pixel codeOf(int x, int y) { return platform::rgb((y >> 8) & 255, y & 255, x); }
// Undoes codeOf's split of the row into two bytes, needed because a strip is taller than 256 rows:
// row 5328 is stored as red 20 and green 208, and 20 * 256 + 208 gives it back.
int rowOf(platform::Pixel p) { return platform::redOf(p) * 256 + platform::greenOf(p); }

// The caller owns the result and has to release it. Blue has one byte for the column, so columns
// stay distinct only up to a width of 256.
Bitmap* codedBitmap(int width, int height)
{
    Bitmap* b = new Bitmap(Point(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b->surface()->row(y)[x] = codeOf(x, y);
    return b;
}

struct Canvas {
    platform::Surface surface;
    explicit Canvas(int width = 40, int height = 40) { surface.create(width, height, kPaper); }
    platform::Pixel at(int x, int y) const { return surface.pixel(x, y); }
    // The bounding box of every pixel that is not paper.
    platform::IntRect touched() const
    {
        // The box starts inside out, so the first marked pixel sets all four sides; with no mark
        // it stays that way and isEmpty() reports it. Right and bottom are exclusive: a lone pixel
        // at (15, 25) gives 15, 25, 16, 26.
        platform::IntRect box(surface.width(), surface.height(), 0, 0);
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                if (at(x, y) != kPaper) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
};

TEST(DrawContext, OriginIsStoredAndOffsetAndMovesDrawing)
{
    Canvas canvas;
    DrawContext ctx(canvas.surface);
    EXPECT_EQ(ctx.getOrigin(), Point(0, 0));
    ctx.setOrigin(10, 20);
    ctx.offsetOrigin(5, 5);
    EXPECT_EQ(ctx.getOrigin(), Point(15, 25));

    ctx.setFillColor(Color(255, 0, 0));
    ctx.fillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(canvas.touched(), platform::IntRect(15, 25, 17, 27));
}

TEST(DrawContext, LinesLeaveOutTheirEndPointWithTheCurrentPen)
{
    Canvas canvas;
    DrawContext ctx(canvas.surface);
    // Before any line style the device's pen is black and one pixel wide.
    ctx.drawLine(2, 2, 6, 2);
    for (int x = 2; x < 6; ++x)
        EXPECT_EQ(canvas.at(x, 2), platform::rgb(0, 0, 0)) << x;
    EXPECT_EQ(canvas.at(6, 2), kPaper);

    // Joined lines continue from the pen position; the width is the pen's.
    ctx.setLineStyle(LineStyle(Color(0, 0, 255), 2));
    ctx.moveTo(10, 10);
    ctx.lineTo(14, 10);
    ctx.lineTo(14, 13);
    EXPECT_EQ(canvas.at(10, 9), platform::rgb(0, 0, 255)); // width 2 covers the row above
    // The second line runs down column 14 from row 10; width 2 adds column 13 to its left, and row
    // 12 is the last one drawn. Row 13, the end point's, stays paper in both columns.
    EXPECT_EQ(canvas.at(13, 12), platform::rgb(0, 0, 255));
    EXPECT_EQ(canvas.at(14, 13), kPaper);
    EXPECT_EQ(canvas.at(13, 13), kPaper);
}

TEST(DrawContext, FrameRectOutlinesAllFourCornersAndFillRectUsesTheFillColour)
{
    Canvas canvas;
    DrawContext ctx(canvas.surface);
    ctx.setLineStyle(LineStyle(Color(0, 128, 0), 1));
    // Unlike a fill, the outline includes the right and bottom coordinates: column 5 and row 4 are
    // drawn, so the exclusive box of what was touched ends at 6, 5.
    ctx.frameRect(Rect(1, 1, 5, 4));
    for (const Point& corner : {Point(1, 1), Point(5, 1), Point(5, 4), Point(1, 4)})
        EXPECT_EQ(canvas.at(corner.x, corner.y), platform::rgb(0, 128, 0)) << corner.x << "," << corner.y;
    EXPECT_EQ(canvas.at(3, 2), kPaper);
    EXPECT_EQ(canvas.touched(), platform::IntRect(1, 1, 6, 5));

    Canvas filled;
    DrawContext fill(filled.surface);
    fill.fillRect(Rect(1, 1, 4, 3)); // black until a fill colour is set
    EXPECT_EQ(filled.at(1, 1), platform::rgb(0, 0, 0));
    EXPECT_EQ(filled.touched(), platform::IntRect(1, 1, 4, 3));
    fill.setFillColor(Color(9, 8, 7));
    fill.fillRect(Rect(10, 10, 11, 11));
    EXPECT_EQ(filled.at(10, 10), platform::rgb(9, 8, 7));
    EXPECT_EQ(fill.fillColor(), Color(9, 8, 7));
}

TEST(DrawContext, BitmapsAreCopiedPixelForPixelOnlyBetweenEqualSizes)
{
    Bitmap* b = codedBitmap(14, 28);
    {
        Canvas canvas;
        DrawContext ctx(canvas.surface);
        ctx.drawBitmapAt(b, Point(5, 5));
        EXPECT_EQ(canvas.touched(), platform::IntRect(5, 5, 19, 33));
        EXPECT_EQ(canvas.at(5, 5), codeOf(0, 0));
        EXPECT_EQ(canvas.at(18, 32), codeOf(13, 27));
    }
    {
        Canvas canvas;
        DrawContext ctx(canvas.surface);
        // The first rectangle is the source, 14 x 14 here, and the second the destination. A size
        // that differs by one row or column skips the whole copy; nothing is scaled or clipped to
        // fit.
        ctx.drawBitmap(b, Rect(0, 2, 14, 16), Rect(0, 0, 14, 15)); // one row short
        ctx.drawBitmap(b, Rect(0, 2, 14, 16), Rect(0, 0, 13, 14)); // one column short
        EXPECT_TRUE(canvas.touched().isEmpty());
        ctx.drawBitmap(b, Rect(0, 2, 14, 16), Rect(20, 20, 34, 34));
        EXPECT_EQ(canvas.at(20, 20), codeOf(0, 2));
    }
    b->release();

    // A resource that is not there: 0 x 0, no pixels, nothing drawn.
    Bitmap* missing = new Bitmap(4242);
    EXPECT_EQ(missing->width(), 0);
    EXPECT_EQ(missing->height(), 0);
    EXPECT_EQ(missing->surface(), nullptr);
    Canvas canvas;
    DrawContext ctx(canvas.surface);
    ctx.drawBitmapAt(missing, Point(0, 0));
    // Both rectangles are 0 x 0 and thus equal in size, so the size rule alone does not stop this
    // copy.
    ctx.drawBitmap(missing, Rect(0, 0, 0, 0), Rect(0, 0, 0, 0));
    EXPECT_TRUE(canvas.touched().isEmpty());
    missing->release();
}

TEST(DrawContext, TextSitsOnItsBaselineWithoutPaintingTheBackground)
{
    Canvas canvas(60, 20);
    DrawContext ctx(canvas.surface);
    FontSpec font("Verdana", 11, 1);
    font.setColor(Color(0, 0, 0));
    ctx.setFont(font);
    EXPECT_TRUE(ctx.font().faceName().equals("Verdana"));
    ctx.drawText("0.000", Point(0, 11));

    // Digits stand on the baseline: everything drawn lies above row 11, from column 0 on.
    const platform::IntRect box = canvas.touched();
    EXPECT_EQ(box.bottom, 11);
    EXPECT_LE(box.left, 1);
    EXPECT_GE(box.top, 11 - platform::findFont("Verdana", 11).ascent);
    // Between the characters the paper shows: no background was painted.
    int paper = 0;
    // Only the top row of the text's box is scanned. A painted background would have covered it
    // from end to end and left no paper to count.
    for (int x = box.left; x < box.right; ++x)
        paper += canvas.at(x, box.top) == kPaper;
    EXPECT_GT(paper, 0);

    // The same text in the same face and size, drawn by the raster itself.
    platform::Surface expected;
    expected.create(60, 20, kPaper);
    expected.drawText(platform::findFont("DejaVu Sans", 11), 0, 11, "0.000", 0);
    // The whole surfaces are compared byte for byte, so a shift by one pixel or a different edge
    // shade fails too.
    EXPECT_EQ(std::memcmp(expected.pixels(), canvas.surface.pixels(), 60 * 20 * sizeof(platform::Pixel)), 0);
}

TEST(DrawContext, AFontWithoutFaceNameHasTheRequestedSize)
{
    // H has no descender, so the height of the touched box is that of the capital letter, which is
    // less than the font size.
    auto heightOf = [](int size) {
        Canvas canvas(60, 40);
        DrawContext ctx(canvas.surface);
        ctx.setFont(FontSpec("", size, 0));
        ctx.drawText("H", Point(2, 30));
        return canvas.touched().height();
    };
    const int small = heightOf(9);
    const int large = heightOf(24);
    EXPECT_GE(small, 5);
    EXPECT_LE(small, 8);
    EXPECT_GE(large, 15);
}

TEST(DrawContext, TextTakesTheFontsColour)
{
    Canvas canvas(30, 20);
    DrawContext ctx(canvas.surface);
    FontSpec font("Verdana", 18, 1);
    font.setColor(Color(255, 0, 0));
    ctx.setFont(font);
    ctx.drawText("I", Point(2, 16));
    bool solidRed = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            solidRed |= canvas.at(x, y) == platform::rgb(255, 0, 0);
    EXPECT_TRUE(solidRed);
}

TEST(FrameStrip, ValuesPickTheNearestFrameOfA149FrameStrip)
{
    Bitmap* knobs = codedBitmap(36, 5436);
    FrameStrip* strip = new FrameStrip(knobs, 149);
    knobs->release(); // the strip keeps its own reference
    // 5436 / 149 is about 36.5 and rounds down to 36, so 149 * 36 = 5364 rows are in use and the
    // last 72 belong to no frame.
    EXPECT_EQ(strip->frameHeight(), 36);

    // A value is scaled by the last frame's index, 148, and rounded to the nearest: 0.25 * 148 =
    // 37. The last two cases sit on either side of a rounding step: 0.5 goes up to frame 1, 0.49
    // stays at 0.
    const struct {
        float value;
        int frame;
    } cases[] = {{1.0f, 148}, {0.5f, 74}, {0.0f, 0}, {0.25f, 37}, {0.5f / 148.0f, 1}, {0.49f / 148.0f, 0}};
    for (const auto& c : cases) {
        Canvas canvas(36, 36);
        DrawContext ctx(canvas.surface);
        strip->drawValue(ctx, Point(0, 0), c.value);
        EXPECT_EQ(rowOf(canvas.at(0, 0)), c.frame * 36) << c.value;
        EXPECT_EQ(rowOf(canvas.at(35, 35)), c.frame * 36 + 35) << c.value;
        EXPECT_EQ(platform::blueOf(canvas.at(35, 0)), 35);
    }
    strip->release();
}

TEST(FrameStrip, ACountThatDoesNotDivideTheHeightLeavesTheLastRowsUndrawn)
{
    Bitmap* b = codedBitmap(4, 10);
    FrameStrip strip(b, 3);
    b->release();
    // 10 / 3 rounds down to 3, so the frames take rows 0 to 8 and row 9 is left over. Frame 2
    // starts at row 6.
    EXPECT_EQ(strip.frameHeight(), 3);
    Canvas canvas(10, 10);
    DrawContext ctx(canvas.surface);
    strip.drawFrame(ctx, Point(1, 1), 2);
    EXPECT_EQ(canvas.touched(), platform::IntRect(1, 1, 5, 4));
    EXPECT_EQ(rowOf(canvas.at(1, 1)), 6);

    // With no bitmap and a count of 0 the frame height has to come out as 0 without a division by
    // the count.
    FrameStrip empty(nullptr, 0);
    EXPECT_EQ(empty.frameHeight(), 0);
    Canvas untouched(10, 10);
    DrawContext none(untouched.surface);
    empty.drawValue(none, Point(0, 0), 1.0f);
    EXPECT_TRUE(untouched.touched().isEmpty());
}

} // namespace
