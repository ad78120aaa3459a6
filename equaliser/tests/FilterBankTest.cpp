// The filter bank alone: its designs against the cookbook, its output against
// the plain band-after-band definition, and its state rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Response.h"
#include "equaliser/FilterBank.h"

namespace {

using Band = FilterBank::Band;

struct BandDesign {
    float p, q, g;
};

// A value that is neither low nor mid falls through to the high shelf.
response::Kind kindOf(Band band)
{
    return band == FilterBank::kLow ? response::kLowShelfBand
                                    : band == FilterBank::kMid ? response::kPeakBand : response::kHighShelfBand;
}

// The generator is seeded anew on each call, so equal arguments give equal samples. The tests rely
// on this to feed several banks the same signal, and use different seeds where blocks or channels
// must differ.
std::vector<float> noise(size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v)
        x = uniform(generator);
    return v;
}

// Left channel's answer to a unit impulse; the right channel gets silence.
std::vector<float> impulseResponse(FilterBank& bank, size_t n)
{
    // n must be at least 1, because the impulse is written to the first sample. The run also
    // leaves its tail in the bank's filters, so a test that needs zero state afterwards takes
    // another bank.
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    left[0] = 1.0f;
    float* io[] = {left.data(), right.data()};
    bank.processReplacing(io, io, (int)n);
    return left;
}

// The bank's path as first described: each band over the whole block in turn,
// each sample through the recursion with the offset, in single precision.
class PlainBank {
public:
    void restart(Band band)
    {
        state[0][band] = State();
        state[1][band] = State();
    }

    // Coefficients come from the given bank but the filter memory is this object's own, so a
    // comparison tests the order of processing and the arithmetic, not the design. Each band reads
    // what the previous one left in the vectors. Both vectors must have the same length, since the
    // left one's size bounds the loop.
    void run(const FilterBank& bank, std::vector<float>& left, std::vector<float>& right)
    {
        for (int b = 0; b < FilterBank::kNumBands; ++b) {
            const Band band = (Band)b;
            // A band that is off is passed over entirely: the samples stay as they are and its
            // memory does not move on.
            if (!bank.bandIsOn(band))
                continue;
            for (size_t i = 0; i < left.size(); ++i) {
                left[i] = state[0][b].tick(bank.filter(0, band), left[i]);
                right[i] = state[1][b].tick(bank.filter(1, band), right[i]);
            }
        }
    }

private:
    // The last two inputs and outputs of one section, each stored with the offset already added.
    struct State {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float tick(const EqBiquad& c, float x)
        {
            // Far above the smallest normal float, about 1.2e-38, so that a decaying tail settles
            // near this value instead of sinking into denormals. Next to a sample of ordinary size
            // it vanishes in rounding: 1 + 1e-20 is still 1 in single precision.
            const float e = 1e-20f;
            const float xe = x + e;
            const float b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
            // The terms are summed from left to right. Regrouping them could change the rounding,
            // and the results are compared bit for bit.
            const float y = b0 * xe + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value has to be saved before the newer one overwrites it, for the inputs
            // and the outputs alike.
            x2 = x1;
            x1 = xe;
            y2 = y1;
            // The offset goes into the feedback only; the caller receives y without it.
            y1 = y + e;
            return y;
        }
    };
    // Indexed by channel, then band, so left and right share no memory.
    State state[2][FilterBank::kNumBands];
};

// Stricter than comparing floats with ==: 0 and -0 count as different, and a NaN equals a NaN of
// the same bits. The sizes are compared first so that memcmp cannot read past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// All three bands are far from flat, so one that is skipped or run wrongly shows in the output. By
// the gain formula they stand at +21.6, -19.2 and +16.8 dB; the first is 48 * (0.95 - 0.5).
const BandDesign kLively[FilterBank::kNumBands] = {{0.8f, 0.2f, 0.95f}, {0.4f, 0.9f, 0.1f}, {0.3f, 0.6f, 0.85f}};

// Sets the designs only; callers switch the bands on separately. The array reference lets the
// compiler reject a table with the wrong number of bands.
void designAll(FilterBank& bank, const BandDesign (&designs)[FilterBank::kNumBands])
{
    for (int b = 0; b < FilterBank::kNumBands; ++b)
        bank.design((Band)b, designs[b].p, designs[b].q, designs[b].g);
}

} // namespace

// Checks each design twice: its coefficients against the double-precision formulas, then the sound
// of the running filter against the response those formulas predict. The second check would catch
// right coefficients used wrongly.
TEST(FilterBank, DesignsFollowTheCookbook)
{
    struct Case {
        Band band;
        float p, q, g, fs;
    } cases[] = {
        {FilterBank::kLow, 1.0f, 1.0f, 1.0f, 44100.0f},  {FilterBank::kLow, 0.0f, 0.0f, 0.0f, 44100.0f},
        {FilterBank::kLow, 0.6f, 0.9f, 0.7f, 96000.0f},  {FilterBank::kMid, 0.5f, 1.0f, 1.0f, 44100.0f},
        {FilterBank::kMid, 1.0f, 0.0f, 0.0f, 44100.0f},  {FilterBank::kMid, 0.2f, 0.5f, 0.3f, 48000.0f},
        {FilterBank::kHigh, 0.5f, 0.5f, 0.0f, 44100.0f}, {FilterBank::kHigh, 0.75f, 0.3f, 0.8f, 44100.0f},
        {FilterBank::kHigh, 1.0f, 1.0f, 1.0f, 32000.0f}, {FilterBank::kHigh, 0.0f, 0.0f, 0.2f, 192000.0f},
    };
    // The highest probe stays below half the lowest rate in the cases, 16000 Hz at 32000, so no
    // probe folds back onto another frequency.
    const double probesHz[] = {15.0, 40.0, 100.0, 330.0, 1000.0, 2500.0, 6000.0, 12000.0, 15000.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "band " << c.band << " p " << c.p << " q " << c.q << " g " << c.g
                                          << " at " << c.fs);
        FilterBank bank;
        // Set before the design, so that the corner is worked out for this rate.
        bank.setDesignRate(c.fs);
        bank.design(c.band, c.p, c.q, c.g);
        // The prediction covers a single section, so the check relies on the two bands left
        // unswitched adding nothing.
        bank.switchBand(c.band, 1.0f);
        const response::Coefficients expected = response::cookbook(kindOf(c.band), c.p, c.q, c.g, c.fs);
        for (int channel = 0; channel < 2; ++channel) {
            const EqBiquad& f = bank.filter(channel, c.band);
            // The tolerance scales with the coefficient and is about 17 steps of single precision,
            // as 2e-6 / 1.19e-7 is roughly 16.8.
            EXPECT_NEAR(f.b0, expected.b0, 2e-6 * std::fabs(expected.b0));
            EXPECT_NEAR(f.b1, expected.b1, 2e-6 * std::fabs(expected.b1));
            EXPECT_NEAR(f.b2, expected.b2, 2e-6 * std::fabs(expected.b2));
            EXPECT_NEAR(f.a1, expected.a1, 2e-6 * std::fabs(expected.a1));
            EXPECT_NEAR(f.a2, expected.a2, 2e-6 * std::fabs(expected.a2));
        }
        // The recording must outlast the filter's ringing, since measuredDb sums only the samples
        // it is given. At 192000 Hz these 32768 samples last about 0.17 s.
        const std::vector<float> h = impulseResponse(bank, 1 << 15);
        for (double hz : probesHz)
            EXPECT_NEAR(response::measuredDb(h, hz, c.fs), response::magnitudeDb(expected, hz, c.fs), 0.02)
                << hz << " Hz";
    }
}

TEST(FilterBank, FullLowShelfBoostsTheBassAndLeavesTheTop)
{
    FilterBank bank;
    // By the formulas this is a corner of 33 + 297 = 330 Hz and a gain of 48 * 0.5 = 24 dB. No
    // rate is set, so the measurements below take a new bank to be designed for 44100 Hz.
    bank.design(FilterBank::kLow, 1.0f, 1.0f, 1.0f);
    bank.switchBand(FilterBank::kLow, 1.0f);
    const std::vector<float> h = impulseResponse(bank, 1 << 16);
    // 10 Hz lies far enough below the corner to be on the shelf's plateau, and 20000 Hz far enough
    // above it to be untouched.
    EXPECT_NEAR(response::measuredDb(h, 10.0, 44100.0), 24.0, 0.1);
    EXPECT_NEAR(response::measuredDb(h, 20000.0, 44100.0), 0.0, 0.05);
}

TEST(FilterBank, HalfGainIsFlatWhateverTheFrequencyAndQ)
{
    const BandDesign flat[][FilterBank::kNumBands] = {
        {{0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f}},
        {{1.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f}},
        {{0.3f, 0.7f, 0.5f}, {0.6f, 0.1f, 0.5f}, {0.9f, 0.4f, 0.5f}},
    };
    for (const auto& designs : flat) {
        FilterBank bank;
        designAll(bank, designs);
        for (int b = 0; b < FilterBank::kNumBands; ++b) {
            bank.switchBand((Band)b, 1.0f);
            const EqBiquad& f = bank.filter(0, (Band)b);
            // At 0 dB the amplitude factor A is 1, which makes numerator and denominator the same
            // polynomial. The match is demanded exactly, because any difference would leave poles
            // and zeros that do not quite cancel.
            EXPECT_EQ((float)f.b0, 1.0f);
            EXPECT_EQ((float)f.b1, (float)f.a1);
            EXPECT_EQ((float)f.b2, (float)f.a2);
        }
        const std::vector<float> h = impulseResponse(bank, 1 << 15);
        for (double hz : {10.0, 33.0, 100.0, 1000.0, 8000.0, 15000.0, 21000.0})
            EXPECT_NEAR(response::measuredDb(h, hz, 44100.0), 0.0, 1e-3) << hz << " Hz";

        // On noise only the rounding of the single-precision recursion remains,
        // largest for the lowest corner, whose poles lie closest to 1.
        FilterBank twin;
        // A second bank is needed because the impulse has left its tail in the first one's
        // filters.
        designAll(twin, designs);
        for (int b = 0; b < FilterBank::kNumBands; ++b)
            twin.switchBand((Band)b, 1.0f);
        const std::vector<float> in = noise(1 << 16, 7);
        std::vector<float> left = in, right = in;
        float* io[] = {left.data(), right.data()};
        twin.processReplacing(io, io, (int)in.size());
        double error = 0.0, signal = 0.0;
        for (size_t i = 0; i < in.size(); ++i) {
            // Energies are summed in double so that the sum adds no rounding of its own that
            // matters. The limit of -70 dB means an error energy below one ten-millionth of the
            // signal's.
            error += (double)(left[i] - in[i]) * (left[i] - in[i]);
            signal += (double)in[i] * in[i];
        }
        EXPECT_LT(10.0 * std::log10(error / signal), -70.0);
        EXPECT_TRUE(sameBits(left, right));
    }
}

// The bank's own schedule must give the plain definition's samples exactly, for
// every set of bands, every block length, both processing calls and both widths
// of lanes (AVX where the processor has it).
namespace {

// The ASSERT macros return from this function only, so after a failure with one width of lanes the
// caller still goes on to the other.
void expectSameSamplesAsBandAfterBand(FilterBank::Lanes lanes)
{
    // Lengths on and around 4 and 8, and 511 beside 512, so that blocks both fill groups of
    // samples evenly and leave remainders.
    const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 64, 511, 512};
    // Bit b of the mask switches band b, so mask 5 runs bands 0 and 2 with band 1 off.
    for (int mask = 0; mask < 8; ++mask) {
        for (int length : lengths) {
            SCOPED_TRACE(::testing::Message() << "bands " << mask << ", " << length << " frames, lanes "
                                              << (int)lanes);
            // Each way of processing has its own bank, because a call moves the filter memory on
            // and all three must have lived through the same history.
            FilterBank replacing(lanes), inPlace(lanes), accumulating(lanes);
            PlainBank plain;
            FilterBank* banks[] = {&replacing, &inPlace, &accumulating};
            for (FilterBank* bank : banks) {
                designAll(*bank, kLively);
                for (int b = 0; b < FilterBank::kNumBands; ++b)
                    bank->switchBand((Band)b, (mask >> b) & 1 ? 1.0f : 0.0f);
            }
            accumulating.setScratchSize(5); // odd pieces, unrelated to the block length
            // Several blocks in a row show whether memory is carried across block borders. With a
            // length of 1, both past samples of the recursion come from earlier blocks.
            for (int block = 0; block < 4; ++block) {
                const std::vector<float> inL = noise(length, 100 + block), inR = noise(length, 200 + block, 0.5f);
                std::vector<float> expectL = inL, expectR = inR;
                // The coefficients are read from one bank only, which is enough because all three
                // were given the same designs.
                plain.run(replacing, expectL, expectR);

                // A filler that makes a sample left unwritten stand out.
                std::vector<float> outL(length, 9.0f), outR(length, 9.0f);
                const float* in[] = {inL.data(), inR.data()};
                float* out[] = {outL.data(), outR.data()};
                replacing.processReplacing(in, out, length);
                ASSERT_TRUE(sameBits(outL, expectL));
                ASSERT_TRUE(sameBits(outR, expectR));

                std::vector<float> ioL = inL, ioR = inR;
                float* io[] = {ioL.data(), ioR.data()};
                inPlace.processReplacing(io, io, length);
                ASSERT_TRUE(sameBits(ioL, expectL));
                ASSERT_TRUE(sameBits(ioR, expectR));

                // Different, non-zero starting values per channel show that process adds to the
                // output, and to the right one.
                std::vector<float> sumL(length, 0.25f), sumR(length, -2.0f);
                float* sum[] = {sumL.data(), sumR.data()};
                accumulating.process(in, sum, length);
                for (int i = 0; i < length; ++i) {
                    // This changes the expected samples themselves, so it has to come after the
                    // two replacing comparisons. One float addition here gives the same rounding
                    // as one in the bank.
                    expectL[i] += 0.25f;
                    expectR[i] += -2.0f;
                }
                ASSERT_TRUE(sameBits(sumL, expectL));
                ASSERT_TRUE(sameBits(sumR, expectR));
            }
        }
    }
}

} // namespace

TEST(FilterBank, SameSamplesAsBandAfterBand)
{
    expectSameSamplesAsBandAfterBand(FilterBank::Lanes::kSse);
    // The wider lanes are tried only when reported as available, since running AVX instructions on
    // a processor without them would crash the test program.
    if (FilterBank::widestLanes() == FilterBank::Lanes::kAvx)
        expectSameSamplesAsBandAfterBand(FilterBank::Lanes::kAvx);
}

TEST(FilterBank, AccumulatingWorksBeforeAndBeyondTheScratchRoom)
{
    FilterBank reference, fresh, shrunk;
    for (FilterBank* bank : {&reference, &fresh, &shrunk}) {
        designAll(*bank, kLively);
        for (int b = 0; b < FilterBank::kNumBands; ++b)
            bank->switchBand((Band)b, 1.0f);
    }
    EXPECT_EQ(fresh.getScratchSize(), FilterBank::kInitialScratchFrames);
    ASSERT_TRUE(shrunk.setScratchSize(64));
    // Sizes of zero or less are refused and the earlier 64 stays in force.
    for (int bad : {0, -5})
        EXPECT_FALSE(shrunk.setScratchSize(bad));
    EXPECT_EQ(shrunk.getScratchSize(), 64);

    const int n = 3000; // longer than either room
    const std::vector<float> inL = noise(n, 1), inR = noise(n, 2);
    const float* in[] = {inL.data(), inR.data()};
    std::vector<float> expectL(n), expectR(n);
    float* expect[] = {expectL.data(), expectR.data()};
    // One replacing call over all 3000 frames supplies the expected output, so the accumulating
    // calls must carry the filter memory across their pieces without a seam.
    reference.processReplacing(in, expect, n);
    for (FilterBank* bank : {&fresh, &shrunk}) {
        // Starting from zero, the accumulated output equals the filtered signal itself and can be
        // compared with the replacing result.
        std::vector<float> outL(n, 0.0f), outR(n, 0.0f);
        float* out[] = {outL.data(), outR.data()};
        bank->process(in, out, n);
        EXPECT_TRUE(sameBits(outL, expectL));
        EXPECT_TRUE(sameBits(outR, expectR));
    }
    // In place: the outputs end up holding input plus filtered input.
    FilterBank twin;
    designAll(twin, kLively);
    for (int b = 0; b < FilterBank::kNumBands; ++b)
        twin.switchBand((Band)b, 1.0f);
    std::vector<float> ioL = inL, ioR = inR;
    float* io[] = {ioL.data(), ioR.data()};
    twin.process(io, io, n);
    // This holds only if each input sample is read for filtering before the sum overwrites it.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(ioL[i], inL[i] + expectL[i]) << i;
}

TEST(FilterBank, SwitchingOffSkipsTheBandAndOnRestartsIt)
{
    FilterBank bank, lowOnly;
    designAll(bank, kLively);
    designAll(lowOnly, kLively);
    bank.switchBand(FilterBank::kLow, 1.0f);
    bank.switchBand(FilterBank::kMid, 1.0f);
    lowOnly.switchBand(FilterBank::kLow, 1.0f);
    std::vector<float> l = noise(300, 3), r = noise(300, 4);
    std::vector<float> l1 = l, r1 = r;
    float* io[] = {l.data(), r.data()};
    float* io1[] = {l1.data(), r1.data()};
    bank.processReplacing(io, io, 300);
    lowOnly.processReplacing(io1, io1, 300);
    // Without this check the comparisons after switching off could pass simply because the mid
    // band had no effect.
    ASSERT_FALSE(sameBits(l, l1)) << "the mid band is heard while on";

    // Off: the band is skipped, the others carry on as if it had never been on.
    bank.switchBand(FilterBank::kMid, 0.5f);
    // Exactly 0.5 counts as off, while 0.51 further down counts as on, which pins the switching
    // point from both sides.
    EXPECT_FALSE(bank.bandIsOn(FilterBank::kMid));
    const std::vector<float> nextL = noise(300, 5), nextR = noise(300, 6);
    std::copy(nextL.begin(), nextL.end(), l.begin()); // the buffers the pointers hold
    std::copy(nextL.begin(), nextL.end(), l1.begin());
    std::copy(nextR.begin(), nextR.end(), r.begin());
    std::copy(nextR.begin(), nextR.end(), r1.begin());
    bank.processReplacing(io, io, 300);
    lowOnly.processReplacing(io1, io1, 300);
    EXPECT_TRUE(sameBits(l, l1));
    EXPECT_TRUE(sameBits(r, r1));

    // On, also when already on: both channels' filters start from zero, so the
    // bank sounds like a fresh one.
    for (Band band : {FilterBank::kLow, FilterBank::kMid})
        bank.switchBand(band, 0.51f);
    FilterBank fresh;
    designAll(fresh, kLively);
    fresh.switchBand(FilterBank::kLow, 1.0f);
    fresh.switchBand(FilterBank::kMid, 1.0f);
    // The previous output serves as the next input. It is copied before either bank runs, because
    // both work in place.
    std::vector<float> l2 = l, r2 = r;
    float* io2[] = {l2.data(), r2.data()};
    bank.processReplacing(io, io, 300);
    fresh.processReplacing(io2, io2, 300);
    EXPECT_TRUE(sameBits(l, l2));
    EXPECT_TRUE(sameBits(r, r2));
}

TEST(FilterBank, SilenceSettlesNearTheOffsetNeverInDenormals)
{
    const BandDesign extremes[][FilterBank::kNumBands] = {
        {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.0f}},
        {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}},
        {{0.8f, 0.2f, 0.95f}, {0.4f, 0.9f, 0.1f}, {0.3f, 0.6f, 0.85f}},
    };
    for (const auto& designs : extremes) {
        FilterBank bank;
        designAll(bank, designs);
        for (int b = 0; b < FilterBank::kNumBands; ++b)
            bank.switchBand((Band)b, 1.0f);
        std::vector<float> l = noise(512, 5), r = noise(512, 6);
        float* io[] = {l.data(), r.data()};
        bank.processReplacing(io, io, 512);
        for (int block = 0; block < 4000; ++block) { // about 46 s of silence
            // Processing in place leaves the output in the buffers, so silence has to be written
            // again for each block.
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            bank.processReplacing(io, io, 512);
            for (int i = 0; i < 512; ++i) {
                ASSERT_NE(std::fpclassify(l[i]), FP_SUBNORMAL) << block;
                ASSERT_NE(std::fpclassify(r[i]), FP_SUBNORMAL) << block;
            }
        }
        for (int channel = 0; channel < 2; ++channel) {
            for (int b = 0; b < FilterBank::kNumBands; ++b) {
                const EqBiquad& f = bank.filter(channel, (Band)b);
                // The filter memory is checked as well as the output, since a denormal held there
                // would slow the recursion unheard. FP_NORMAL also rules out zero, so the offset
                // must still be present, and the bound allows 100000 times its 1e-20.
                for (float v : {(float)f.x1, (float)f.x2, (float)f.y1, (float)f.y2}) {
                    EXPECT_EQ(std::fpclassify(v), FP_NORMAL);
                    EXPECT_LT(std::fabs(v), 1e-15f);
                }
            }
        }
        EXPECT_LT(std::fabs(l[511]), 1e-15f);
    }
}

// One bad sample on the left: its block is lost, but the left filters start
// again from zero for the next block, while the right ones carry on untouched.
TEST(FilterBank, ANonFiniteSampleSpoilsOnlyItsOwnBlock)
{
    enum Path { kSeparate, kShared, kAccumulating };
    // Left and right in, the outputs out; with a shared buffer the left one stands for both.
    auto runBlock = [](FilterBank& bank, Path path, std::vector<float>& l, std::vector<float>& r) {
        const int n = (int)l.size();
        if (path == kShared) {
            // Both channels read and write the left buffer, so r is neither used nor changed on
            // this path.
            float* io[] = {l.data(), l.data()};
            bank.processReplacing(io, io, n);
            return;
        }
        // Zeroed so that the accumulating path yields the plain filtered signal, comparable in the
        // same way as the other two.
        std::vector<float> outL(n, 0.0f), outR(n, 0.0f);
        const float* in[] = {l.data(), r.data()};
        float* out[] = {outL.data(), outR.data()};
        if (path == kSeparate)
            bank.processReplacing(in, out, n);
        else
            bank.process(in, out, n);
        l = outL;
        r = outR;
    };
    for (int mask : {1, 2, 7}) {
        for (Path path : {kSeparate, kShared, kAccumulating}) {
            for (float bad : {NAN, INFINITY, -INFINITY}) {
                SCOPED_TRACE(::testing::Message() << "bands " << mask << ", path " << path << ", " << bad);
                FilterBank bank, clean, fresh; // clean: the same history without the bad sample
                for (FilterBank* b : {&bank, &clean, &fresh}) {
                    designAll(*b, kLively);
                    for (int band = 0; band < FilterBank::kNumBands; ++band)
                        b->switchBand((Band)band, (mask >> band) & 1 ? 1.0f : 0.0f);
                    b->setScratchSize(100); // accumulating in pieces, the bad sample in the last
                }
                for (FilterBank* b : {&bank, &clean}) {
                    // Gives the filters some memory first; otherwise starting again from zero
                    // would look the same as carrying on.
                    std::vector<float> l = noise(300, 7), r = noise(300, 8);
                    runBlock(*b, path, l, r);
                }
                std::vector<float> l = noise(300, 9), r = noise(300, 10);
                std::vector<float> cleanL = l, cleanR = r;
                // Frame 250 lies in the third piece of 100, and the recursion carries the damage
                // on to the last frame, which is the one checked below.
                l[250] = bad;
                runBlock(bank, path, l, r);
                runBlock(clean, path, cleanL, cleanR);
                EXPECT_FALSE(std::isfinite(l[299])); // the bad block is heard

                std::vector<float> probeL = noise(256, 11), probeR = noise(256, 12);
                std::vector<float> freshL = probeL, freshR = probeR, cleanProbeL = probeL, cleanProbeR = probeR;
                runBlock(bank, path, probeL, probeR);
                runBlock(fresh, path, freshL, freshR);
                runBlock(clean, path, cleanProbeL, cleanProbeR);
                // The fresh bank has processed nothing before the probe, so equal bits mean that
                // no trace of the bad block or of the earlier history is left.
                EXPECT_TRUE(sameBits(probeL, freshL));
                // With a shared buffer the bad sample reaches the right filters too, so there is
                // no untouched right channel to compare.
                if (path != kShared) {
                    EXPECT_TRUE(sameBits(probeR, cleanProbeR));
                }
            }
        }
    }
}

// A corner above half the sample rate would make the section unstable; it is
// held just below instead, so low host rates give bounded output.
TEST(FilterBank, CornersBeyondHalfTheRateStayStable)
{
    // By the corner formulas the first two cases ask for 15000 Hz where half the rate is 11025,
    // and the next two for 8200 Hz against 4000. The last two lie below the limit but near it:
    // 3300 against 4000 and 330 against 500.
    struct Case {
        float fs;
        Band band;
        float p, q, g;
    } cases[] = {
        {22050.0f, FilterBank::kHigh, 1.0f, 1.0f, 1.0f}, {22050.0f, FilterBank::kHigh, 1.0f, 0.0f, 0.0f},
        {8000.0f, FilterBank::kMid, 1.0f, 1.0f, 1.0f},   {8000.0f, FilterBank::kMid, 1.0f, 0.0f, 0.0f},
        {8000.0f, FilterBank::kHigh, 0.0f, 1.0f, 1.0f},  {1000.0f, FilterBank::kLow, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "band " << c.band << " at " << c.fs);
        FilterBank bank;
        bank.setDesignRate(c.fs);
        bank.design(c.band, c.p, c.q, c.g);
        bank.switchBand(c.band, 1.0f);
        std::vector<float> l(1 << 15), r(1 << 15);
        float* io[] = {l.data(), r.data()};
        // Eight blocks of 32768 samples carry the memory on, giving even a slowly growing
        // instability time to pass the bound. A gain of +24 dB is a factor of about 15.8, so 200
        // leaves ample room for peaks.
        for (int block = 0; block < 8; ++block) {
            const std::vector<float> in = noise(l.size(), block);
            std::copy(in.begin(), in.end(), l.begin());
            std::copy(in.begin(), in.end(), r.begin());
            bank.processReplacing(io, io, (int)l.size());
            for (float v : l)
                ASSERT_LT(std::fabs(v), 200.0f); // +24 dB at most, on noise of 1
        }
    }
}

TEST(FilterBank, RatesThatAreNoRatesAreIgnored)
{
    FilterBank bank;
    // Differs from the 44100 that other tests assume for a new bank, so a bad value that reset the
    // rate would be noticed too.
    bank.setDesignRate(48000.0f);
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for zero or less lets it through.
    for (float bad : {0.0f, -44100.0f, NAN, INFINITY})
        bank.setDesignRate(bad);
    EXPECT_EQ(bank.getDesignRate(), 48000.0f);
}

// A design written while the audio thread reads must not reach it half old,
// half new: the coefficients of two far-apart designs mixed can be unstable.
TEST(FilterBank, CoefficientsAreReadWholeWhileADesignIsWritten)
{
    EqBiquad filter, a, b;
    a.design(kLowShelf, 0.0f, 44100.0f, 0.0f, 1.0f);
    b.design(kLowShelf, 1.0f, 44100.0f, 1.0f, 0.0f);
    EqCoefficients setA{}, setB{};
    // No other thread is writing yet, so these reads have to succeed. The sets are read back from
    // real designs, which allows an exact byte comparison later.
    ASSERT_TRUE(a.readCoefficients(setA));
    ASSERT_TRUE(b.readCoefficients(setB));
    // Designed once before the thread starts, so that even the earliest read finds one of the two
    // known sets.
    filter.design(kLowShelf, 1.0f, 44100.0f, 1.0f, 0.0f);
    std::atomic<bool> done{false};
    std::thread designer([&] {
        // Even steps repeat the arguments of a and odd steps those of b, so a whole read must
        // match one of the two sets.
        for (int i = 0; !done.load(); ++i)
            filter.design(kLowShelf, (float)(i % 2), 44100.0f, (float)(i % 2), (float)((i + 1) % 2));
    });
    // The loop only counts, because an ASSERT that failed here would leave the function with the
    // thread still joinable, and destroying such a std::thread ends the program.
    int mixed = 0, whole = 0;
    for (int i = 0; i < 200000; ++i) {
        EqCoefficients c{};
        // A read can report failure while a design is being written; such a read delivers no set
        // and is not counted.
        if (!filter.readCoefficients(c))
            continue;
        ++whole;
        const bool isA = std::memcmp(&c, &setA, sizeof c) == 0, isB = std::memcmp(&c, &setB, sizeof c) == 0;
        mixed += !(isA || isB);
    }
    done = true;
    designer.join();
    EXPECT_EQ(mixed, 0);
    // If every read had failed, the count of mixed sets would be zero and prove nothing.
    EXPECT_GT(whole, 0);
}

// Parameters move on another thread while audio runs, without locks, and the
// output stays bounded (a block on a mixed, unstable set would explode).
TEST(FilterBank, DesignsAndSwitchesWhileAudioRuns)
{
    FilterBank bank;
    designAll(bank, kLively);
    for (int b = 0; b < FilterBank::kNumBands; ++b)
        bank.switchBand((Band)b, 1.0f);
    std::atomic<bool> done{false};
    std::thread automation([&] {
        // Each band gets two opposite designs in succession before the next has its turn: steps 0
        // and 1 go to band 0, steps 2 and 3 to band 1. Every 64th step also moves a switch, so
        // steps 0, 64 and 128 turn bands 0, 1 and 2 on and steps 192, 256 and 320 turn them off.
        for (int i = 0; !done.load(); ++i) {
            const float v = (float)(i % 2);
            bank.design((Band)((i / 2) % 3), v, v, 1.0f - v);
            if (i % 64 == 0)
                bank.switchBand((Band)((i / 64) % 3), (i / 192) % 2 ? 0.0f : 1.0f);
        }
    });
    constexpr int kFrames = 64;
    std::vector<float> l(kFrames), r(kFrames);
    float* io[] = {l.data(), r.data()};
    int unsound = 0;
    for (int block = 0; block < 4000; ++block) {
        const std::vector<float> in = noise(kFrames, block);
        std::copy(in.begin(), in.end(), l.begin());
        std::copy(in.begin(), in.end(), r.begin());
        bank.processReplacing(io, io, kFrames);
        // The negated form also counts NaN, for which both comparisons are false. Three bands at
        // +24 dB together would multiply by about 3981, so sound output on noise of 1 has room
        // below 10000.
        for (int i = 0; i < kFrames; ++i)
            unsound += !(std::fabs(l[i]) < 1e4f && std::fabs(r[i]) < 1e4f);
    }
    // The flag has to be set before join, or the thread would loop for ever and join would not
    // return.
    done = true;
    automation.join();
    EXPECT_EQ(unsound, 0);
}
