// The response display drawn from real designs: where the curve lies for a
// response, which stretches the scale leaves out, and the grid and outline.
#include <gtest/gtest.h>

#include <cmath>

#include "equaliser/EqBiquad.h"
#include "equaliser/tests/Programs.h"
#include "equaliser/tests/Response.h"
#include "equaliser/editor/ResponseView.h"
#include "shell/kit/DrawContext.h"

namespace {

constexpr long kLeft = 32, kTop = 8, kWidth = 234, kHeight = 108;
const platform::Pixel kBlack = platform::rgb(0, 0, 0);
const platform::Pixel kGrey = platform::rgb(127, 127, 127);
const platform::Pixel kWhite = platform::rgb(255, 255, 255);
const int kGridRows[] = {14, 27, 40, 54, 67, 80, 93, 107};

struct Band {
    EqBandType type;
    float frequency, q, gain;
    bool on;
};

class ResponseViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        background = new CBitmap(kWidth, kHeight);
        background->getSurface().fillRect(platform::IntRect(0, 0, kWidth, kHeight), kWhite);
        view = new ResponseView(CRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), nullptr, 0, background,
                                &filters[0], &filters[1], &filters[2]);
        screen.create(300, 130, platform::rgb(20, 30, 40));
    }
    void TearDown() override
    {
        view->forget();
        background->forget();
    }

    void design(const Band (&bands)[3], float rate = 44100.0f)
    {
        for (int i = 0; i < 3; ++i) {
            filters[i].design(bands[i].type, bands[i].frequency, rate, bands[i].q, bands[i].gain);
            filters[i].enabled = bands[i].on;
        }
    }
    void draw()
    {
        CDrawContext context(nullptr, &screen);
        view->setDirty();
        view->draw(&context);
    }
    platform::Pixel at(long x, long y) const { return screen.pixel((int)(kLeft + x), (int)(kTop + y)); }

    // The summed response of the enabled bands at column x, in double precision.
    double decibelsAt(long x) const
    {
        const double t = (double)x / kWidth, omega = 3.14159265358979 * t * t * t;
        double sum = 0.0;
        for (const EqBiquad& f : filters)
            if (f.enabled)
                sum += response::magnitudeDbAt({f.b0, f.b1, f.b2, f.a1, f.a2}, omega);
        return sum;
    }
    // Where the curve should cross column x on the scale in use.
    double expectedRow(long x) const
    {
        return (kHeight - 1) - (view->getScaleHalf() + decibelsAt(x)) / view->getScaleSpan() * (kHeight - 2);
    }
    // Rows of column x painted black, the outline's rows left out.
    std::vector<long> blackRows(long x) const
    {
        std::vector<long> rows;
        for (long y = 1; y < kHeight - 1; ++y)
            if (at(x, y) == kBlack)
                rows.push_back(y);
        return rows;
    }
    static bool near(const std::vector<long>& rows, double y)
    {
        for (long r : rows)
            if (std::fabs(r - y) <= 1.5)
                return true;
        return false;
    }

    EqBiquad filters[3];
    CBitmap* background = nullptr;
    ResponseView* view = nullptr;
    platform::Surface screen;
};

const Band kAllOff[3] = {{kLowShelf, 0.5f, 0.5f, 0.9f, false}, {kPeak, 0.5f, 0.5f, 0.1f, false},
                         {kHighShelf, 0.5f, 0.5f, 0.9f, false}};
// The bands of one of the plug-in's programs.
struct ProgramBands {
    Band bands[3];
    explicit ProgramBands(const float (&v)[12])
        : bands{{kLowShelf, v[1], v[2], v[0], v[3] >= 0.5f},
                {kPeak, v[5], v[6], v[4], v[7] >= 0.5f},
                {kHighShelf, v[9], v[10], v[8], v[11] >= 0.5f}}
    {
    }
};
const ProgramBands kTelephoneVox(equaliser_test::kPrograms[3]);
// Low and mid at +24 dB with their frequencies close together.
const Band kStackedBoosts[3] = {{kLowShelf, 1.0f, 0.5f, 1.0f, true}, {kPeak, 0.0f, 0.5f, 1.0f, true},
                                {kHighShelf, 0.5f, 0.5f, 0.5f, false}};

} // namespace

TEST_F(ResponseViewTest, AllBandsOffDrawAFlatLineAtRow53OverTheGrid)
{
    design(kAllOff);
    draw();
    for (long x = 1; x < kWidth - 1; ++x) {
        EXPECT_EQ(blackRows(x), (std::vector<long>{52, 53})) << "column " << x;
        for (int row : kGridRows)
            EXPECT_EQ(at(x, row), row == 107 ? kBlack : kGrey) << x << "," << row;
        EXPECT_EQ(at(x, 20), kWhite);
    }
    // The outline: one pixel on every edge; nothing outside the view is touched.
    for (long y = 0; y < kHeight; ++y) {
        EXPECT_EQ(at(0, y), kBlack);
        EXPECT_EQ(at(kWidth - 1, y), kBlack);
        EXPECT_EQ(at(-1, y), platform::rgb(20, 30, 40));
        EXPECT_EQ(at(kWidth, y), platform::rgb(20, 30, 40));
    }
    for (long x = 0; x < kWidth; ++x) {
        EXPECT_EQ(at(x, 0), kBlack);
        EXPECT_EQ(at(x, kHeight - 1), kBlack);
        EXPECT_EQ(at(x, kHeight), platform::rgb(20, 30, 40));
    }
    EXPECT_FALSE(view->isDirty());
}

TEST_F(ResponseViewTest, ZeroDecibelsInEveryBandLiesAlongTheFourthGridLine)
{
    const Band flat[3] = {{kLowShelf, 0.2f, 0.1f, 0.5f, true}, {kPeak, 0.7f, 0.9f, 0.5f, true},
                          {kHighShelf, 1.0f, 0.4f, 0.5f, true}};
    design(flat);
    draw();
    for (long x = 1; x < kWidth - 1; ++x) {
        const std::vector<long> rows = blackRows(x);
        ASSERT_FALSE(rows.empty()) << x;
        EXPECT_GE(rows.front(), 52) << x;
        EXPECT_LE(rows.back(), 55) << x;
        EXPECT_TRUE(near(rows, 54.0)) << x;
    }
}

TEST_F(ResponseViewTest, TelephoneVoxStaysInsideTheNarrowScale)
{
    design(kTelephoneVox.bands);
    draw();
    long peakColumn = 0;
    for (long x = 1; x < kWidth - 1; ++x) {
        ASSERT_GE(expectedRow(x), 0.0);
        ASSERT_LE(expectedRow(x), kHeight - 2.0);
        EXPECT_TRUE(near(blackRows(x), expectedRow(x))) << x;
        if (decibelsAt(x) > decibelsAt(peakColumn))
            peakColumn = x;
    }
    EXPECT_NEAR(decibelsAt(1), -24.0, 0.5);
    EXPECT_NEAR(decibelsAt(peakColumn), 22.6, 0.3);
    EXPECT_GT(peakColumn, kWidth / 4);
    EXPECT_LT(peakColumn, 3 * kWidth / 4);
    // The curve's highest pixel is the peak's row.
    long top = kHeight;
    for (long x = 1; x < kWidth - 1; ++x)
        if (!blackRows(x).empty() && blackRows(x).front() < top)
            top = blackRows(x).front();
    EXPECT_NEAR(top, expectedRow(peakColumn) - 1.0, 1.0);
}

TEST_F(ResponseViewTest, NarrowScaleLeavesOutWhatPassesTheTopAndTheWideScaleDrawsItAll)
{
    design(kStackedBoosts);
    draw();
    long clipped = 0, firstClipped = -1, lastClipped = -1;
    for (long x = 1; x < kWidth - 1; ++x) {
        const double y = expectedRow(x);
        if (y < 0.0) {
            ++clipped;
            if (firstClipped < 0)
                firstClipped = x;
            lastClipped = x;
        }
    }
    ASSERT_GT(clipped, 5) << "the boosts pass +25.5 dB";
    for (long x = 1; x < kWidth - 1; ++x) {
        const std::vector<long> rows = blackRows(x);
        if (x > firstClipped && x < lastClipped) { // inside the stretch: nothing below the edge
            EXPECT_TRUE(rows.empty() || rows.back() <= 1) << x;
        } else if (expectedRow(x) >= 2.0) { // higher up, the curve meets the outline
            EXPECT_TRUE(near(rows, expectedRow(x))) << x;
        }
    }
    // Where it comes back into range the curve starts again from the top edge.
    const std::vector<long> back = blackRows(lastClipped + 1);
    ASSERT_FALSE(back.empty());
    EXPECT_LE(back.front(), 1);

    view->setScale(50.0f, 100.0f);
    draw();
    for (long x = 1; x < kWidth - 1; ++x) {
        ASSERT_GE(expectedRow(x), 0.0);
        EXPECT_TRUE(near(blackRows(x), expectedRow(x))) << x;
    }
    // The grid does not move with the scale.
    EXPECT_EQ(at(kWidth - 2, 14), kGrey);
}

TEST_F(ResponseViewTest, TheAxisIsRelativeToHalfTheDesignRate)
{
    const Band peak[3] = {{kLowShelf, 0.5f, 0.5f, 0.5f, false}, {kPeak, 0.5f, 1.0f, 1.0f, true},
                          {kHighShelf, 0.5f, 0.5f, 0.5f, false}};
    // The middle of the columns where the drawn curve is highest.
    auto drawnPeak = [&]() {
        long top = kHeight, first = 0, last = 0;
        for (long x = 1; x < kWidth - 1; ++x) {
            const std::vector<long> rows = blackRows(x);
            if (rows.empty())
                continue;
            if (rows.front() < top) {
                top = rows.front();
                first = last = x;
            } else if (rows.front() == top)
                last = x;
        }
        return (first + last) / 2.0;
    };
    // The peak at 2252 Hz lies at (2 f / fs)^(1/3) of the width.
    for (float rate : {44100.0f, 96000.0f}) {
        design(peak, rate);
        draw();
        EXPECT_NEAR(drawnPeak(), kWidth * std::cbrt(2.0 * 2252.0 / rate), 3.0) << rate;
    }
}
