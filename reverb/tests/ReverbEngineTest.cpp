// The reverb network, driven directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "reverb/ReverbEngine.h"

namespace {

// The network frame by frame, step by step, with plain scalar code: the block
// renderer (chunked, four combs per vector) must give the same bits.
class FrameByFrameReverb {
public:
    // Sizes the lines, then goes through the setters so that the defaults get the same scaling as
    // later changes: room 0.5 * 0.28 + 0.7 = 0.84, damp 0.2, and wet, dry and width 1. Each
    // recompute() reads whatever the fields hold at that point, and the last one sees them all.
    FrameByFrameReverb()
    {
        const int combLengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int allpassLengths[4] = {556, 441, 341, 225};
        for (int side = 0; side < 2; ++side) {
            // The right side's lines are 23 samples longer, for example 1139 against 1116 for the
            // first comb, so the two sides give different tails from the same input.
            for (int i = 0; i < 8; ++i)
                combs[side][i].line.assign(combLengths[i] + 23 * side, 0.0f);
            for (int i = 0; i < 4; ++i)
                allpasses[side][i].line.assign(allpassLengths[i] + 23 * side, 0.0f);
        }
        setWet(1.0f / 3.0f);
        setRoomSize(0.5f);
        setDry(0.5f);
        setDamping(0.5f);
        setWidth(1.0f);
        setFreezeMode(0.0f);
    }

    // Inputs from 0 to 1 map to a loop feedback of 0.7 to 0.98, which stays below 1 so that an
    // unfrozen tail dies away.
    void setRoomSize(float v) { room = v * 0.28f + 0.7f, recompute(); }
    void setDamping(float v) { damp = v * 0.4f, recompute(); }
    void setWet(float v) { wet = v * 3.0f, recompute(); }
    void setDry(float v) { dry = v * 2.0f; }
    void setWidth(float v) { width = v, recompute(); }
    void setFreezeMode(float v) { freeze = v, recompute(); }
    // Zeroes the delay lines only. The positions and each comb's lowpass state stay, so after a
    // clear the held state still feeds the line and is read back one line length later.
    void clearBuffers()
    {
        // A frozen network ignores the clear, so a held tail survives it.
        if (freeze >= 0.5f)
            return;
        for (auto& side : combs)
            for (Comb& c : side)
                std::fill(c.line.begin(), c.line.end(), 0.0f);
        for (auto& side : allpasses)
            for (Allpass& a : side)
                std::fill(a.line.begin(), a.line.end(), 0.0f);
    }

    // The inputs are summed to one signal that feeds eight parallel combs per side; each side's
    // comb sum then passes through four allpasses in series, and the mix adds the dry input and
    // both sides' results.
    void frame(float inL, float inR, float& outL, float& outR)
    {
        // Both sides get the same mono feed; gain is 0 while frozen, which shuts new input out.
        const float x = (inL + inR) * gain;
        float acc[2] = {0.0f, 0.0f};
        for (int i = 0; i < 8; ++i)
            for (int side = 0; side < 2; ++side) {
                Comb& c = combs[side][i];
                // The slot is read before it is overwritten below, so the delay equals the line's
                // length. Flushing matters inside the loop: the smallest subnormal times 0.84
                // rounds back to itself and would never fade to zero.
                const float y = flush(c.line[c.pos]);
                // One-pole lowpass in the feedback path: with damping 0.2 the new state is 0.8 of
                // the sample plus 0.2 of the old state.
                c.state = flush(y * (1.0f - c.damping) + c.state * c.damping);
                c.line[c.pos] = x + c.state * c.feedback;
                c.pos = (c.pos + 1) % (int)c.line.size();
                // The sum takes the delayed sample, not the lowpassed state. Float addition
                // depends on order, so the combs must be added from 0 to 7 for the bits to match.
                acc[side] += y;
            }
        for (int i = 0; i < 4; ++i)
            for (int side = 0; side < 2; ++side) {
                Allpass& a = allpasses[side][i];
                const float b = flush(a.line[a.pos]);
                // Needs acc as the stage's input, so it has to come before acc is replaced by the
                // stage's output.
                a.line[a.pos] = acc[side] + b * 0.5f;
                a.pos = (a.pos + 1) % (int)a.line.size();
                acc[side] = b - acc[side];
            }
        // Width 1 gives direct = wet and cross = 0, width 0.25 gives 0.625 and 0.375 of wet, and
        // width 0 gives half each.
        const float direct = (width + 1.0f) * 0.5f * wet, cross = (1.0f - width) * 0.5f * wet;
        outL = inL * dry + acc[0] * direct + acc[1] * cross;
        outR = inR * dry + acc[1] * direct + acc[0] * cross;
    }

private:
    // Turns zeros of either sign and subnormals into +0.0. NaN and infinity pass through
    // unchanged.
    static float flush(float v)
    {
        const int kind = std::fpclassify(v);
        return kind == FP_ZERO || kind == FP_SUBNORMAL ? 0.0f : v;
    }
    // Derives the loop values from the stored settings, so leaving freeze brings back the room and
    // damping, including changes made while frozen.
    void recompute()
    {
        // The threshold is inclusive, and a NaN compares false and so means not frozen.
        const bool frozen = freeze >= 0.5f;
        gain = frozen ? 0.0f : 0.015f;
        for (auto& side : combs)
            for (Comb& c : side) {
                // Feedback 1 with damping 0 writes each sample back as it was read, so the loop
                // neither fades nor darkens.
                c.feedback = frozen ? 1.0f : room;
                c.damping = frozen ? 0.0f : damp;
            }
    }

    struct Comb {
        std::vector<float> line;
        int pos = 0;
        float state = 0.0f, feedback = 0.0f, damping = 0.0f;
    };
    struct Allpass {
        std::vector<float> line;
        int pos = 0;
    };
    Comb combs[2][8];
    Allpass allpasses[2][4];
    float room = 0, damp = 0, wet = 0, dry = 0, width = 0, freeze = 0, gain = 0;
};

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t n = 0, float fill = 0.0f) : left(n, fill), right(n, fill) {}
    size_t size() const { return left.size(); }
    // Compares bits, not values: +0.0 and -0.0 differ, and NaNs with the same bits match. The size
    // check comes first because memcmp reads size() samples from both sides.
    bool operator==(const Stereo& o) const
    {
        return size() == o.size() && std::memcmp(left.data(), o.left.data(), size() * sizeof(float)) == 0 &&
               std::memcmp(right.data(), o.right.data(), size() * sizeof(float)) == 0;
    }
};

// Repeatable noise, with left and right taking turns in one sequence. The top 24 bits of the seed
// fit a float exactly and map to [-1, 1): 0 gives -1 and 8388608 gives 0. With scale 0 the zeros
// carry both signs, unlike those of silence().
Stereo noise(size_t n, float scale = 1.0f, uint32_t seed = 1)
{
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s.left[i] = scale * ((float)(seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[i] = scale * ((float)(seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

// Renders `in`; the outputs start as a copy of `onto` (silence when null).
Stereo render(ReverbEngine& engine, const Stereo& in, bool accumulate = false, const Stereo* onto = nullptr)
{
    Stereo out = onto ? *onto : Stereo(in.size());
    const int32_t n = (int32_t)in.size();
    if (accumulate)
        engine.renderAccumulating(in.left.data(), in.right.data(), out.left.data(), out.right.data(), n, 1);
    else
        engine.renderReplacing(in.left.data(), in.right.data(), out.left.data(), out.right.data(), n, 1);
    return out;
}

Stereo silence(size_t n) { return Stereo(n); }

// Sums in double. The range must lie inside v, and count must not be 0, or the division gives NaN.
double rms(const std::vector<float>& v, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double)v[i] * v[i];
    return std::sqrt(sum / count);
}

// Applies one change to both the engine and the frame-by-frame network.
using Change = std::function<void(ReverbEngine&, FrameByFrameReverb&)>;

// Pairs an engine setter with the model's, so that a step cannot change only one of them. The
// arguments are captured by value, so the result can outlive this call.
Change both(void (ReverbEngine::*engineSetter)(float), void (FrameByFrameReverb::*modelSetter)(float), float value)
{
    return [=](ReverbEngine& e, FrameByFrameReverb& m) { (e.*engineSetter)(value), (m.*modelSetter)(value); };
}

} // namespace

// Within a scenario the state runs on from step to step, so a wrong value left in a line by one
// block can still show up in a later one.
TEST(ReverbEngine, BlocksGiveTheBitsOfTheFrameByFrameNetwork)
{
    struct Step {
        size_t frames;
        float scale; // input level
        bool accumulate;
        // Applied before the block is rendered; an empty function (nullptr in the tables) leaves
        // the settings alone.
        Change change;
    };
    const Change clear = [](ReverbEngine& e, FrameByFrameReverb& m) { e.clearBuffers(), m.clearBuffers(); };
    const std::vector<Step> scenarios[] = {
        // Block lengths around the renderer's chunks and the lines' wraps, every setter, freeze.
        {
            {1, 1.0f, false, nullptr},
            {3, 1.0f, false, nullptr},
            {128, 1.0f, false, nullptr},
            {129, 0.5f, true, nullptr},
            {2000, 1.0f, false, both(&ReverbEngine::setRoomSize, &FrameByFrameReverb::setRoomSize, 0.9f)},
            {517, 1.0f, false, both(&ReverbEngine::setDamping, &FrameByFrameReverb::setDamping, 0.1f)},
            {700, 0.3f, true, both(&ReverbEngine::setWidth, &FrameByFrameReverb::setWidth, 0.25f)},
            {1024, 1.0f, false, both(&ReverbEngine::setWet, &FrameByFrameReverb::setWet, 0.8f)},
            {333, 1.0f, false, both(&ReverbEngine::setDry, &FrameByFrameReverb::setDry, 0.1f)},
            {3000, 1.0f, false, both(&ReverbEngine::setFreezeMode, &FrameByFrameReverb::setFreezeMode, 0.7f)},
            {1500, 1.0f, true, clear},
            {2500, 1.0f, false, both(&ReverbEngine::setFreezeMode, &FrameByFrameReverb::setFreezeMode, 0.2f)},
            {777, 1.0f, false, clear},
            {5000, 0.0f, true, both(&ReverbEngine::setRoomSize, &FrameByFrameReverb::setRoomSize, 0.0f)},
        },
        // At the bottom of the float range, where zeros and subnormals are flushed.
        {
            {200, 0.0f, false, both(&ReverbEngine::setDry, &FrameByFrameReverb::setDry, 0.0f)},
            {3000, 1e-37f, false, nullptr},
            {3000, 1e-36f, false, both(&ReverbEngine::setDamping, &FrameByFrameReverb::setDamping, 1.0f)},
            {3000, 4e-36f, false, both(&ReverbEngine::setWet, &FrameByFrameReverb::setWet, 1.0f)},
            {3000, 1e-35f, false, both(&ReverbEngine::setRoomSize, &FrameByFrameReverb::setRoomSize, 0.0f)},
            {5000, 0.0f, false, nullptr},
        },
        // Each setter at both ends of its range, from a fresh engine (which starts
        // as the network's defaults: the first block has no change).
        {
            {300, 1.0f, false, nullptr},
            {300, 1.0f, false, both(&ReverbEngine::setRoomSize, &FrameByFrameReverb::setRoomSize, 1.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setDamping, &FrameByFrameReverb::setDamping, 0.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setDry, &FrameByFrameReverb::setDry, 1.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setWet, &FrameByFrameReverb::setWet, 0.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setWidth, &FrameByFrameReverb::setWidth, 0.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setWet, &FrameByFrameReverb::setWet, 1.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setDamping, &FrameByFrameReverb::setDamping, 1.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setDry, &FrameByFrameReverb::setDry, 0.0f)},
            {300, 1.0f, false, both(&ReverbEngine::setRoomSize, &FrameByFrameReverb::setRoomSize, 0.0f)},
        },
    };
    // Four-wide vectors on every target, eight-wide where the processor has AVX.
    for (ReverbEngine::Lanes lanes : {ReverbEngine::Lanes::kSse, ReverbEngine::widestLanes()}) {
        // If widestLanes() is kSse, both rounds run the SSE lanes and carry that label.
        SCOPED_TRACE(lanes == ReverbEngine::Lanes::kSse ? "SSE lanes" : "AVX lanes");
        // Restarts for each lane width, so both hear the same noise, but runs on across scenarios.
        // Each step takes two seeds: the first uses 7 for the input and 8 for the prefill.
        uint32_t seed = 7;
        for (const std::vector<Step>& steps : scenarios) {
            auto engine = std::make_unique<ReverbEngine>(lanes);
            FrameByFrameReverb model;
            for (const Step& step : steps) {
                if (step.change)
                    step.change(*engine, model);
                const Stereo in = noise(step.frames, step.scale, seed++);
                // The outputs start out non-silent, so a replacing render that skips a sample, or
                // an accumulating one that overwrites, gives the wrong bits.
                const Stereo prefill = noise(step.frames, 0.25f, seed++);
                Stereo expected = prefill;
                for (size_t i = 0; i < step.frames; ++i) {
                    float l, r;
                    model.frame(in.left[i], in.right[i], l, r);
                    if (step.accumulate)
                        expected.left[i] += l, expected.right[i] += r;
                    else
                        expected.left[i] = l, expected.right[i] = r;
                }
                Stereo out = prefill;
                const auto renderer =
                    step.accumulate ? &ReverbEngine::renderAccumulating : &ReverbEngine::renderReplacing;
                ((*engine).*renderer)(in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                                      (int32_t)step.frames, 1);
                // Stops at the first bad block, since later ones would start from a state that
                // already differs. The printed seed has moved on: the block's input used seed - 2
                // and its prefill seed - 1.
                ASSERT_TRUE(out == expected) << "block of " << step.frames << " frames, seed " << seed;
            }
        }
    }
}

TEST(ReverbEngine, FreezeThreshold)
{
    const struct {
        float mode;
        bool frozen;
    } cases[] = {{0.5f, true}, {0.49f, false}, {1.0f, true}, {0.0f, false},
                 {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        ReverbEngine engine;
        // Values other than the defaults, so that the unfrozen cases show the loop values
        // following the settings.
        engine.setRoomSize(0.3f);
        engine.setDamping(0.6f);
        engine.setFreezeMode(c.mode);
        const ReverbEngine::Settings s = engine.settings();
        // freezeState() reports 1 or 0, not the mode that was set: 0.49 reads back as 0.
        EXPECT_EQ(engine.freezeState(), c.frozen ? 1.0f : 0.0f) << c.mode;
        EXPECT_EQ(s.inputGain, c.frozen ? 0.0f : 0.015f) << c.mode;
        EXPECT_EQ(s.loopFeedback, c.frozen ? 1.0f : s.roomSize) << c.mode;
        EXPECT_EQ(s.loopDamping, c.frozen ? 0.0f : s.damping) << c.mode;
    }
}

TEST(ReverbEngine, WidthDecidesWhichNetworkEachSideHears)
{
    // An impulse reaches the left combs' outputs after 1116 frames and the
    // right ones' (23 samples longer) after 1139.
    const struct {
        float width;
        bool rightHearsLeftEarly;
    } cases[] = {{1.0f, false}, {0.5f, true}, {0.0f, true}};
    for (const auto& c : cases) {
        ReverbEngine engine;
        // Without this the impulse itself would appear at frame 0 of the left output.
        engine.setDry(0.0f);
        engine.setWidth(c.width);
        Stereo in(1300);
        in.left[0] = 1.0f;
        const Stereo out = render(engine, in);
        for (size_t i = 0; i < 1116; ++i)
            ASSERT_TRUE(out.left[i] == 0.0f && out.right[i] == 0.0f) << "frame " << i;
        EXPECT_NE(out.left[1116], 0.0f);
        bool rightEarly = false;
        // From 1116 to 1138 only the left network sounds, so anything on the right must come
        // through the cross gain: 0 at width 1, a quarter of wet at width 0.5.
        for (size_t i = 1116; i < 1139; ++i)
            rightEarly = rightEarly || out.right[i] != 0.0f;
        EXPECT_EQ(rightEarly, c.rightHearsLeftEarly) << "width " << c.width;
        if (c.width == 0.0f) {
            const ReverbEngine::Settings s = engine.settings();
            EXPECT_EQ(s.wetDirect, s.wet / 2);
            EXPECT_EQ(s.wetCross, s.wet / 2);
            // Exact equality holds because the two gains are equal and the sides add the same two
            // products in opposite order, which does not change a float sum.
            EXPECT_TRUE(out.left == out.right) << "width 0: the same wet signal on both sides";
        }
    }
}

TEST(ReverbEngine, DryLevelActsAlone)
{
    ReverbEngine engine;
    engine.setWet(0.0f);
    const Stereo in = noise(300);
    // The dry gain is twice the setting: 0.25 halves the input, 1 doubles it and 0 silences it.
    // One engine serves all three, so a level must not depend on the one before.
    for (float dry : {0.25f, 1.0f, 0.0f}) {
        engine.setDry(dry);
        const Stereo out = render(engine, in);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(out.left[i], in.left[i] * (dry * 2.0f));
            ASSERT_EQ(out.right[i], in.right[i] * (dry * 2.0f));
        }
    }
}

TEST(ReverbEngine, FreezeHoldsTheTailAndShutsTheInput)
{
    // Two engines with the same history, frozen: one then hears loud noise, the other silence.
    auto fed = std::make_unique<ReverbEngine>();
    auto quiet = std::make_unique<ReverbEngine>();
    for (ReverbEngine* e : {fed.get(), quiet.get()}) {
        e->setDry(0.0f);
        // 5000 frames are more than the longest comb line, 1640, so every comb holds sound when
        // the freeze begins.
        render(*e, noise(5000));
        e->setFreezeMode(1.0f);
    }
    const Stereo frozenStart = render(*quiet, silence(20000));
    // Both engines have now run 20000 frames since the freeze, so their positions agree for the
    // next comparison.
    EXPECT_TRUE(render(*fed, noise(20000, 1.0f, 99)) == frozenStart) << "input entered a frozen network";

    // Clearing leaves a frozen tail as it was, and the tail keeps its level.
    quiet->clearBuffers();
    // Only `quiet` was cleared, so equal output means the clear did nothing.
    EXPECT_TRUE(render(*quiet, silence(3000)) == render(*fed, silence(3000)));
    Stereo later;
    // 400000 frames are about 240 to 360 trips round the comb loops; a loss of 0.1 percent per
    // trip would already cost over 20 percent of the level.
    for (int i = 0; i < 20; ++i)
        later = render(*quiet, silence(20000));
    const double startLevel = rms(frozenStart.left, 0, 20000), laterLevel = rms(later.left, 0, 20000);
    EXPECT_GT(startLevel, 1e-3);
    EXPECT_NEAR(laterLevel / startLevel, 1.0, 0.05);

    // The dry path still passes while frozen.
    quiet->setDry(0.5f);
    quiet->setWet(0.0f);
    const Stereo in = noise(64, 1.0f, 5);
    // A dry setting of 0.5 is a gain of exactly 1, so the input must come back bit for bit.
    EXPECT_TRUE(render(*quiet, in) == in);
    // Back to the wet-only mix, so that the decay below measures the tail alone.
    quiet->setWet(1.0f / 3.0f);
    quiet->setDry(0.0f);

    // Released, the tail decays, and a clear now silences the wet output at once.
    quiet->setFreezeMode(0.0f);
    const Stereo decaying = render(*quiet, silence(40000));
    // The feedback is 0.84 again at the default room size, so ten trips round a loop leave about
    // 0.17 of the level.
    EXPECT_LT(rms(decaying.left, 20000, 20000), 0.5 * rms(decaying.left, 0, 20000));
    quiet->clearBuffers();
    // 1000 frames end before the shortest comb line, 1116, comes round, so this checks the emptied
    // lines and not what the lowpass states held.
    const Stereo cleared = render(*quiet, silence(1000));
    EXPECT_TRUE(cleared == silence(1000));
}

TEST(ReverbEngine, SilenceDecaysToExactZeros)
{
    ReverbEngine engine;
    engine.setDry(0.0f);
    render(engine, noise(10000));
    const size_t block = 100000;
    size_t blocks = 0;
    Stereo out;
    bool silent = false;
    // The cap of 30 blocks, 3,000,000 frames, turns a residue that never fades into a failure
    // instead of an endless loop.
    while (!silent && blocks < 30) {
        out = render(engine, silence(block));
        ++blocks;
        silent = out == silence(block); // bitwise: +0.0 everywhere, no subnormal residue
    }
    EXPECT_TRUE(silent) << "still not silent after " << blocks * block << " frames";
    EXPECT_TRUE(render(engine, silence(block)) == silence(block));
}

TEST(ReverbEngine, BufferLayoutsGiveTheSameSound)
{
    const size_t n = 3000;
    const Stereo in = noise(n);
    const int32_t frames = (int32_t)n;
    for (bool accumulate : {false, true}) {
        const auto call = [accumulate](ReverbEngine& e, const float* inL, const float* inR, float* outL, float* outR,
                                       int32_t count, int32_t stride) {
            if (accumulate)
                e.renderAccumulating(inL, inR, outL, outR, count, stride);
            else
                e.renderReplacing(inL, inR, outL, outR, count, stride);
        };
        // Separate buffers that start out holding the input, as in-place ones do.
        ReverbEngine separateEngine;
        // Starting from &in matters when accumulating: in place, each result is added onto the
        // input sample, so the separate run needs the same starting contents.
        const Stereo separate = render(separateEngine, in, accumulate, &in);

        ReverbEngine inPlaceEngine;
        Stereo inPlace = in;
        // Inputs and outputs share memory, so the engine has to read a sample before it overwrites
        // it.
        call(inPlaceEngine, inPlace.left.data(), inPlace.right.data(), inPlace.left.data(), inPlace.right.data(),
             frames, 1);

        // Interleaved frames (stride 2), in place and into a second interleaved buffer.
        for (bool sameBuffer : {true, false}) {
            ReverbEngine engine;
            std::vector<float> input(2 * n), output(2 * n);
            for (size_t i = 0; i < n; ++i)
                input[2 * i] = in.left[i], input[2 * i + 1] = in.right[i];
            output = input;
            float* out = sameBuffer ? input.data() : output.data();
            // The stride counts floats and the length counts frames: 3000 frames at stride 2 span
            // 6000 floats, with right one float after left.
            call(engine, input.data(), input.data() + 1, out, out + 1, frames, 2);
            Stereo interleaved(n);
            for (size_t i = 0; i < n; ++i)
                interleaved.left[i] = out[2 * i], interleaved.right[i] = out[2 * i + 1];
            EXPECT_TRUE(interleaved == separate) << "stride 2, same buffer " << sameBuffer;
        }
        EXPECT_TRUE(inPlace == separate) << "in place, accumulating " << accumulate;
    }

    // Stride 0: every frame is the same sample, so each frame reads what the one before wrote.
    for (bool accumulate : {false, true}) {
        // The 300 frames end before any comb output, so only the dry path is heard. At its default
        // gain of 1, replacing keeps 0.5 at 0.5, while accumulating doubles it each frame until it
        // reaches infinity, which still compares equal.
        ReverbEngine whole, single;
        float wholeL = 0.5f, wholeR = -0.25f, singleL = 0.5f, singleR = -0.25f;
        if (accumulate)
            whole.renderAccumulating(&wholeL, &wholeR, &wholeL, &wholeR, 300, 0);
        else
            whole.renderReplacing(&wholeL, &wholeR, &wholeL, &wholeR, 300, 0);
        for (int i = 0; i < 300; ++i) {
            if (accumulate)
                single.renderAccumulating(&singleL, &singleR, &singleL, &singleR, 1, 1);
            else
                single.renderReplacing(&singleL, &singleR, &singleL, &singleR, 1, 1);
        }
        EXPECT_EQ(wholeL, singleL);
        EXPECT_EQ(wholeR, singleR);
    }

    // Accumulating adds exactly what replacing writes onto what the outputs held.
    ReverbEngine replacing, accumulating;
    const Stereo held = noise(n, 0.5f, 3);
    const Stereo written = render(replacing, in);
    const Stereo added = render(accumulating, in, true, &held);
    Stereo wanted = held;
    for (size_t i = 0; i < n; ++i)
        wanted.left[i] += written.left[i], wanted.right[i] += written.right[i];
    EXPECT_TRUE(added == wanted);
}

TEST(ReverbEngine, EmptyAndNegativeBlocksTouchNothing)
{
    // `twin` gets the same history without the empty calls, so a position or state they moved
    // would show in the last comparison.
    ReverbEngine engine, twin;
    render(engine, noise(2000));
    render(twin, noise(2000));
    for (int32_t frames : {0, -1, -512}) {
        // The null buffers require that no sample is read or written when the count is 0 or less.
        engine.renderReplacing(nullptr, nullptr, nullptr, nullptr, frames, 1);
        engine.renderAccumulating(nullptr, nullptr, nullptr, nullptr, frames, 1);
    }
    EXPECT_TRUE(render(engine, noise(500, 1.0f, 4)) == render(twin, noise(500, 1.0f, 4)));
}

TEST(ReverbEngine, ClearingAfterInputThatIsNoNumberGivesFiniteOutput)
{
    // One infinite or NaN input sample reaches every comb's lowpass state; a
    // host's stop and start (clearBuffers) must leave none of it behind.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ReverbEngine engine;
        Stereo in = noise(4000);
        // Even the longest comb, 1640, reads this sample back at frame 2640, well inside the
        // block. A lowpass state mixes in its old value, so a NaN there would stay for good unless
        // the clear removes it.
        in.left[1000] = bad;
        render(engine, in);
        engine.clearBuffers();
        // 20000 frames make about twelve trips through the longest comb, time enough for a bad
        // value left in a line or state to come out.
        const Stereo after = render(engine, noise(20000, 0.5f, 7));
        size_t finite = 0;
        for (size_t i = 0; i < after.size(); ++i)
            finite += std::isfinite(after.left[i]) && std::isfinite(after.right[i]);
        EXPECT_EQ(finite, after.size()) << "input " << bad;
    }
}
