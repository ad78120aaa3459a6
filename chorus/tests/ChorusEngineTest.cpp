// The chorus kernel alone: delay reads, the mirror sample, feedback, the LFO and clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "chorus/ChorusEngine.h"

namespace {

constexpr float kRate = 44100.0f;

struct Stereo {
    std::vector<float> left, right;
};

// Runs frames through the engine in blocks of blockSize; only the output gets the
// wet signal (dry 0, wet 1). Impulses: frame -> value, in the left input or both.
Stereo run(ChorusEngine& engine, int frames, const std::map<int, float>& impulses, bool bothChannels = false,
           int blockSize = 64)
{
    Stereo in{std::vector<float>(frames), std::vector<float>(frames)};
    for (auto [frame, value] : impulses) {
        in.left[frame] = value;
        if (bothChannels)
            in.right[frame] = value;
    }
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (int start = 0; start < frames; start += blockSize) {
        const int n = std::min(blockSize, frames - start);
        engine.process(&in.left[start], &in.right[start], &out.left[start], &out.right[start], n);
    }
    return out;
}

std::map<int, float> nonZero(const std::vector<float>& signal)
{
    std::map<int, float> found;
    for (size_t i = 0; i < signal.size(); ++i)
        if (signal[i] != 0.0f)
            found[(int)i] = signal[i];
    return found;
}

// No LFO depth, no feedback, wet only.
void useFixedDelay(ChorusEngine& engine, float delay)
{
    engine.setDelayOffset(delay);
    engine.setGains(0.0f, 1.0f);
}

} // namespace

TEST(ChorusEngineTest, RingLayout)
{
    EXPECT_EQ(ChorusEngine::ringLengthFor(44100.0f), 1765);
    EXPECT_EQ(ChorusEngine::ringLengthFor(48000.0f), 1921);
    EXPECT_EQ(ChorusEngine::ringLengthFor(96000.0f), 3841);
    EXPECT_EQ(ChorusEngine::ringLengthFor(0.0f), 1);
    EXPECT_EQ(ChorusEngine::ringLengthFor(1e30f), ChorusEngine::ringLengthFor(ChorusEngine::kLargestSizedRate));

    ChorusEngine engine(kRate);
    EXPECT_EQ(engine.ringLength(), 1765);
    EXPECT_EQ(engine.writePosition(), 0);
    EXPECT_EQ(engine.lfo().sampleRate, kRate);
    EXPECT_EQ(engine.lfo().phase, 0.0f);
    for (int i = 0; i < engine.ringLength(); ++i)
        ASSERT_EQ(engine.leftLine()[i], 0.0f);

    // The first pass writes index 0; after that the ring is 1 ... h-1 and index 0 mirrors h-1.
    std::vector<float> ramp(1765 + 10), silence(ramp.size()), out(ramp.size());
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)(i + 1);
    engine.process(ramp.data(), ramp.data(), out.data(), out.data(), 1);
    EXPECT_EQ(engine.leftLine()[0], 1.0f);
    EXPECT_EQ(engine.writePosition(), 1);
    engine.process(ramp.data() + 1, ramp.data() + 1, out.data(), out.data(), 1763);
    EXPECT_EQ(engine.writePosition(), 1764);
    engine.process(ramp.data() + 1764, ramp.data() + 1764, out.data(), out.data(), 1);
    EXPECT_EQ(engine.writePosition(), 1);
    EXPECT_EQ(engine.leftLine()[1764], 1765.0f);
    EXPECT_EQ(engine.leftLine()[0], 1765.0f);
    EXPECT_EQ(engine.rightLine()[0], 1765.0f);
}

// Fractional delay: two half samples, 441 and 442 frames after the impulse; whole-number
// delay d: the impulse once, d - 1 frames later. Impulses near and across the wrap too.
TEST(ChorusEngineTest, ImpulsesThroughFixedDelays)
{
    struct Case {
        float delay;
        int impulse;
        std::map<int, float> expected; // offsets after the impulse
    } cases[] = {
        {441.5f, 1, {{441, 0.5f}, {442, 0.5f}}},
        {441.5f, 1000, {{441, 0.5f}, {442, 0.5f}}},
        {441.5f, 1764, {{441, 0.5f}, {442, 0.5f}}}, // written at h-1, read through the mirror
        {441.5f, 1500, {{441, 0.5f}, {442, 0.5f}}}, // read across the wrap
        {441.25f, 300, {{441, 0.75f}, {442, 0.25f}}},
        {441.0f, 5, {{440, 1.0f}}},
        {2.0f, 5, {{1, 1.0f}}},
        {1.0f, 5, {{1764, 1.0f}}}, // read before this frame's write: the oldest sample, a whole ring later
        {100.0f, 1764, {{99, 1.0f}}},
        {1764.0f, 10, {{1763, 1.0f}}}, // the longest delay the ring holds
        {1764.0f, 2000, {{1763, 1.0f}}},
    };
    for (const Case& c : cases) {
        ChorusEngine engine(kRate);
        useFixedDelay(engine, c.delay);
        Stereo out = run(engine, 6000, {{c.impulse, 1.0f}});
        std::map<int, float> expected;
        for (auto [offset, value] : c.expected)
            expected[c.impulse + offset] = value;
        EXPECT_EQ(nonZero(out.left), expected) << "delay " << c.delay << " impulse at " << c.impulse;
        EXPECT_TRUE(nonZero(out.right).empty()) << "delay " << c.delay;
    }
}

TEST(ChorusEngineTest, BlockSplitDoesNotChangeTheSound)
{
    auto render = [](int blockSize) {
        ChorusEngine engine(kRate);
        engine.setDelayOffset(132.3f);
        engine.lfo().setFrequency(2.0f);
        engine.lfo().setDepth(88.2f);
        engine.setStereoOffset(1800.0f);
        engine.setFeedbackGain(0.6f);
        engine.setGains(0.5f, 0.5f);
        std::map<int, float> input;
        for (int i = 0; i < 8000; i += 37)
            input[i] = std::sin(0.1f * i);
        Stereo out = run(engine, 8000, input, true, blockSize);
        out.left.insert(out.left.end(), out.right.begin(), out.right.end());
        return out.left;
    };
    const std::vector<float> reference = render(8000);
    for (int blockSize : {1, 7, 512, 2206})
        EXPECT_EQ(render(blockSize), reference) << blockSize;
}

TEST(ChorusEngineTest, StereoOffsetZeroReadsBothChannelsAlike)
{
    for (float lag : {0.0f, 1800.0f, 900.0f}) {
        ChorusEngine engine(kRate);
        engine.setDelayOffset(200.0f);
        engine.lfo().setFrequency(5.0f);
        engine.lfo().setDepth(150.0f);
        engine.setStereoOffset(lag);
        engine.setGains(0.0f, 1.0f);
        std::map<int, float> input;
        for (int i = 1; i < 9000; i += 3)
            input[i] = (float)((i * 7919) % 13) - 6.0f;
        Stereo out = run(engine, 9000, input, true);
        if (lag == 0.0f)
            EXPECT_EQ(out.left, out.right);
        else
            EXPECT_NE(out.left, out.right) << lag;
    }
}

TEST(ChorusEngineTest, FullFeedbackCirculatesWithoutDecay)
{
    ChorusEngine engine(kRate);
        useFixedDelay(engine, 500.0f);
    engine.setFeedbackGain(1.0f);
    Stereo out = run(engine, 6000, {{3, 1.0f}}, true);
    std::map<int, float> expected;
    for (int k = 1; 3 + k * 499 < 6000; ++k)
        expected[3 + k * 499] = 1.0f; // every pass through the line, at full height
    EXPECT_EQ(nonZero(out.left), expected);
    EXPECT_EQ(nonZero(out.right), expected);
}

TEST(ChorusEngineTest, FeedbackDecaysToZeroNotToTheSmallestSubnormal)
{
    // 0.6 times the smallest subnormal rounds back to it: unflushed, the echo would
    // circulate at 1.4e-45 for ever. Every echo comes out as it was, subnormals that
    // still decay included, up to the first that would repeat the one before it.
    ChorusEngine engine(kRate);
    useFixedDelay(engine, 500.0f);
    engine.setFeedbackGain(0.6f);
    const int frames = 250 * 499;
    Stereo out = run(engine, frames, {{3, 1.0f}}, true, 512);
    std::map<int, float> expected;
    float echo = 1.0f;
    for (int k = 1; echo != 0.0f; ++k) {
        expected[3 + k * 499] = echo;
        const float next = 0.0f + echo * 0.6f;
        echo = next == echo ? 0.0f : next;
    }
    ASSERT_LT(expected.rbegin()->first, frames - 1000);
    EXPECT_EQ(expected.rbegin()->second, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(nonZero(out.left), expected);
    EXPECT_EQ(nonZero(out.right), expected);
    for (int32_t i = 0; i < engine.ringLength(); ++i) {
        EXPECT_EQ(engine.leftLine()[i], 0.0f) << i;
        EXPECT_EQ(engine.rightLine()[i], 0.0f) << i;
    }
}

TEST(ChorusEngineTest, ClearingSilencesTheWetPathButKeepsPositions)
{
    ChorusEngine engine(kRate);
        useFixedDelay(engine, 300.0f);
    engine.lfo().setFrequency(1.0f);
    engine.setFeedbackGain(0.9f);
    std::map<int, float> burst;
    for (int i = 0; i < 400; ++i)
        burst[i] = 0.5f;
    run(engine, 1000, burst, true);
    const int32_t w = engine.writePosition();
    const float phase = engine.lfo().phase;
    engine.clearLines();
    EXPECT_EQ(engine.writePosition(), w);
    EXPECT_EQ(engine.lfo().phase, phase);
    Stereo out = run(engine, 3000, {{10, 1.0f}});
    EXPECT_EQ(nonZero(out.left).begin()->first, 10 + 299); // only the new input comes out
    EXPECT_TRUE(nonZero(out.right).empty());
}

TEST(ChorusEngineTest, AddsToTheOutputsAndLeavesThemWithZeroGains)
{
    ChorusEngine engine(kRate);
    engine.setDelayOffset(10.0f);
    std::vector<float> in = {0.25f, -1.0f, 3.0f, 0.0f}, outL(4, 1.0f), outR(4, 1.0f);
    engine.process(in.data(), in.data(), outL.data(), outR.data(), 4);
    EXPECT_EQ(outL, std::vector<float>(4, 1.0f));
    EXPECT_EQ(outR, std::vector<float>(4, 1.0f));

    engine.setGains(0.5f, 0.0f); // dry only, added
    std::vector<float> io = {0.5f, 2.0f};
    float* buffer = io.data();
    engine.process(buffer, buffer, buffer, std::vector<float>(2).data(), 2);
    EXPECT_EQ(io, (std::vector<float>{0.75f, 3.0f}));
}

TEST(ChorusEngineTest, EmptyAndNegativeBlocksChangeNothing)
{
    ChorusEngine engine(kRate);
    engine.lfo().setFrequency(3.0f);
    float sample = 1.0f, out = 0.0f;
    engine.process(&sample, &sample, &out, &out, 1);
    const int32_t w = engine.writePosition();
    const float phase = engine.lfo().phase;
    for (int32_t frames : {0, -1, -100000}) {
        engine.process(&sample, &sample, &out, &out, frames);
        EXPECT_EQ(engine.writePosition(), w);
        EXPECT_EQ(engine.lfo().phase, phase);
    }
}

TEST(ChorusEngineTest, TriangleLfo)
{
    const float depth = 88.2f;
    EXPECT_EQ(ChorusEngine::excursion(0.0f, depth), 0.0f);
    EXPECT_FLOAT_EQ(ChorusEngine::excursion(900.0f, depth), depth / 2);
    EXPECT_FLOAT_EQ(ChorusEngine::excursion(1800.0f, depth), depth);
    EXPECT_FLOAT_EQ(ChorusEngine::excursion(2700.0f, depth), depth / 2);
    EXPECT_NEAR(ChorusEngine::excursion(3600.0f, depth), 0.0f, 1e-5f);
    EXPECT_EQ(ChorusEngine::kSlope, 0.000555555569f);

    ChorusEngine engine(kRate);
    engine.lfo().setFrequency(2.0f);
    EXPECT_EQ(engine.lfo().increment.load(), 2.0f * 3600.0f / 44100.0f);
    EXPECT_EQ(engine.excursionRatio(), 0.0f); // no depth
    engine.lfo().setDepth(depth);
    // Half a cycle: the phase reaches the top of the triangle.
    std::vector<float> silence(11025), out(11025);
    engine.process(silence.data(), silence.data(), out.data(), out.data(), 11025);
    EXPECT_NEAR(engine.lfo().phase, 1800.0f, 1.0f);
    EXPECT_NEAR(engine.excursionRatio(), 1.0f, 1e-3f);
    engine.process(silence.data(), silence.data(), out.data(), out.data(), 11025);
    EXPECT_LE(engine.lfo().phase, 3600.0f); // one cycle: back at the bottom, never above 3600
    EXPECT_GE(engine.lfo().phase, 0.0f);
    EXPECT_LT(engine.excursionRatio(), 1e-3f);
}

// Rates above the construction rate: the lines grow, so the delays keep their length in time.
TEST(ChorusEngineTest, LinesGrowForHigherRatesOnly)
{
    ChorusEngine engine(kRate);
    engine.fitSampleRate(22050.0f);
    EXPECT_EQ(engine.ringLength(), 1765);
    engine.fitSampleRate(96000.0f);
    EXPECT_EQ(engine.ringLength(), 3841);
    engine.fitSampleRate(48000.0f); // never shrinks: earlier delays still fit
    EXPECT_EQ(engine.ringLength(), 3841);

    engine.setDelayOffset(3840.0f);
    engine.setGains(0.0f, 1.0f);
    Stereo out = run(engine, 9000, {{20, 1.0f}});
    EXPECT_EQ(nonZero(out.left), (std::map<int, float>{{20 + 3839, 1.0f}}));
}

// Delays beyond the ring (a rate above what the lines were sized for) are limited to it.
TEST(ChorusEngineTest, LongerDelaysThanTheRingAreLimited)
{
    for (float delay : {1765.0f, 5000.0f, 1e9f, INFINITY, NAN}) {
        ChorusEngine engine(kRate);
        useFixedDelay(engine, delay);
        engine.lfo().setDepth(400.0f);
        engine.lfo().setFrequency(5.0f);
        engine.setFeedbackGain(1.0f);
        Stereo out = run(engine, 4000, {{1, 1.0f}, {2000, 1.0f}}, true);
        for (float v : out.left)
            ASSERT_TRUE(std::isfinite(v)) << delay;
    }
}
