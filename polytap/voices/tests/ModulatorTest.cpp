// Modulators against a small plug-in that implements ModulationTarget the way
// PolytapPlugin does: on top of AudioEffectX, so automation reaches the host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "polytap/voices/Modulator.h"
#include "shell/AudioEffect.h"

namespace {

// Drives StepModulator block by block against FakePlugin and judges it by what reaches the
// plug-in. A running tick reads the target parameter once and writes only when the new value
// differs enough from it; FakePlugin counts the reads and logs the writes, and its host callback
// logs automated writes separately. The fixture rebuilds both objects for a new test or table row,
// because phase, parameter values and logs would otherwise carry over. Expected times use the
// phase at the end of a block: a free sine, square or ramp cycle lasts four times the speed in
// seconds, while a synced one follows the tempo.
constexpr VstInt32 kTarget = 5;
constexpr int kBlock = 512;

struct Sent {
    VstInt32 index;
    float value;
};

// Records what the modulator does to its target. reads shows whether a tick got as far as looking
// at the parameter, sent holds the writes in order, and automated holds those that also reached
// the host.
class FakePlugin : public AudioEffectX, public ModulationTarget {
public:
    static constexpr VstInt32 kParams = 16;

    FakePlugin() : AudioEffectX(&FakePlugin::host, 1, kParams) {}

    float getParameter(VstInt32 index) override
    {
        ++reads;
        return index >= 0 && index < kParams ? values[index] : 0.0f;
    }
    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < kParams)
            values[index] = value;
        // Logged even when the index is out of range and values stays untouched, so a write to a
        // wrong index would still show up in sent.
        sent.push_back({index, value});
    }
    void setParameterAutomated(VstInt32 index, float value) override
    {
        // The base class first calls setParameter and then the host callback, so one automated
        // write adds an entry to both sent and automated.
        AudioEffectX::setParameterAutomated(index, value);
    }
    // Both base classes declare this function; one override answers the modulator with the rate
    // that setSampleRate stored in the effect.
    float getSampleRate() const override { return AudioEffectX::getSampleRate(); }

    float values[kParams] = {};
    std::vector<Sent> sent, automated;
    int reads = 0;

private:
    static VstIntPtr VST_CALL host(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
    {
        // The object pointer is taken as AudioEffect first and only then cast down, because
        // FakePlugin has two bases and a direct cast from an untyped pointer could give the wrong
        // address.
        if (opcode == audioMasterAutomate && effect)
            static_cast<FakePlugin*>(static_cast<AudioEffect*>(effect->object))->automated.push_back({index, opt});
        return 0;
    }
};

class ModulatorTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // A new plug-in and a modulator set up as the plug-in does, powered on.
    void fresh()
    {
        plugin = std::make_unique<FakePlugin>();
        modulator = std::make_unique<StepModulator>();
        // The target must be known before reset, which takes the sample rate from it.
        modulator->setTarget(plugin.get());
        modulator->setStepCount(8);
        modulator->reset();
        modulator->setTargetIndex(kTarget);
        modulator->setPower(true);
    }

    // Ticks blocks until at least seconds have passed.
    void run(double seconds, double tempo = 0.0, int block = kBlock)
    {
        // Uses the plug-in's current rate and rounds up to whole blocks: 0.8 s at 44100 Hz is
        // 35280 frames, which takes 69 blocks of 512 or 35328 frames.
        const long frames = (long)std::ceil(seconds * plugin->getSampleRate());
        for (long done = 0; done < frames; done += block)
            modulator->tick(block, tempo, false);
    }
    void ticks(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            modulator->tick(kBlock, 0.0, false);
    }
    float target() const { return plugin->values[kTarget]; }

    // Declared before the modulator, so it is destroyed after it and the modulator's target
    // pointer stays valid to the end of the modulator's life.
    std::unique_ptr<FakePlugin> plugin;
    std::unique_ptr<StepModulator> modulator;
};

} // namespace

TEST_F(ModulatorTest, FreeRunningShapesOverTime)
{
    struct Row {
        float type, minimum, maximum;
        float atStart, atQuarter, atHalf; // after one block, 0.8 s and 1.6 s
    };
    const Row rows[] = {
        {0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f}, // sine: one cycle in 3.2 s at speed 0.8
        {0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.0f}, // min above max: downwards
        {0.0f, 0.2f, 0.6f, 0.2f, 0.4f, 0.6f},
        {1.0f / 3.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, // square: max first
        {2.0f / 3.0f, 0.0f, 1.0f, 0.0f, 0.25f, 0.5f}, // ramp over the whole cycle
        {2.0f / 3.0f, 1.0f, 0.0f, 1.0f, 0.75f, 0.5f},
    };
    for (const Row& row : rows) {
        fresh();
        // Starting at the minimum matters where the first value is too close to be sent. The sine
        // from 0.2 to 0.6 has barely moved after one block, nothing is written, and target() must
        // already read 0.2.
        plugin->values[kTarget] = row.minimum;
        modulator->setSync(false);
        modulator->setParameter(Modulator::kType, row.type);
        modulator->setMinimum(row.minimum);
        modulator->setMaximum(row.maximum);
        modulator->tick(kBlock, 0.0, false);
        EXPECT_NEAR(target(), row.atStart, 0.011) << row.type << " " << row.minimum;
        // The first block is taken off the 0.8 s, leaving 68 blocks, so 69 have run in total.
        run(0.8 - (double)kBlock / 44100.0);
        EXPECT_NEAR(target(), row.atQuarter, 0.011) << row.type << " " << row.minimum;
        // 69 more blocks make 138, or 70656 samples. That is 96 samples past the half cycle at
        // 70560, just enough for the square to have dropped to its minimum.
        run(0.8);
        EXPECT_NEAR(target(), row.atHalf, 0.011) << row.type << " " << row.minimum;
        EXPECT_LE(plugin->sent.size(), 140u); // at most one value per block
    }
}

TEST_F(ModulatorTest, SineRisesSteadilyToItsMaximum)
{
    modulator->setSync(false);
    float last = 0.0f;
    // The half cycle of 1.6 s is 137.8 blocks long, so block 138 would already be past the top and
    // could send a falling value.
    for (int block = 0; block < 137; ++block) { // up to 1.59 s
        modulator->tick(kBlock, 0.0, false);
        EXPECT_GE(target(), last) << block;
        last = target();
    }
    EXPECT_GT(last, 0.98f);
    for (const Sent& s : plugin->sent)
        EXPECT_EQ(s.index, kTarget);
}

TEST_F(ModulatorTest, SpeedZeroStopsOnlyWhenFreeRunning)
{
    modulator->setSync(false);
    modulator->setSpeed(0.0f);
    modulator->setShape(Modulator::kSquare);
    run(1.0);
    // No read at all means the tick gave up before it looked at the target, not that it found the
    // value unchanged.
    EXPECT_EQ(plugin->reads, 0);
    EXPECT_TRUE(plugin->sent.empty());

    // Synced, speed 0 is the note "1/256": at 120 beats per minute a square
    // cycle is two of them, 2 x 344.53 samples.
    modulator->setSync(true);
    // Holds the end time of each block in which the target changed. The phase must still be at 0
    // after the stopped second above, or all these times would shift.
    std::vector<long> flips;
    float previous = target();
    for (long t = 64; t <= 4096; t += 64) {
        modulator->tick(64, 120.0, false);
        if (target() != previous)
            flips.push_back(t);
        previous = target();
    }
    // Multiples of 344.53 rounded up to the next block end: 344.53 gives 384, 689.06 gives 704,
    // 1033.6 gives 1088. The 64 in front is the first block, which lifts the target from 0 to the
    // maximum.
    const std::vector<long> expected = {64, 384, 704, 1088, 1408, 1728, 2112, 2432, 2816, 3136, 3456, 3840};
    EXPECT_EQ(flips, expected);
}

TEST_F(ModulatorTest, StepsWalkTheDefaultTable)
{
    struct Row {
        bool synced;
        float speed;
        double tempo;
        double stepSeconds;
    };
    const Row rows[] = {
        {false, 0.001f, 0.0, 4 * 0.0010001},  // a free step lasts a whole sine cycle
        {true, 7.5f / 24.0f, 120.0, 0.125},   // "1/16" at 120 beats per minute
    };
    for (const Row& row : rows) {
        fresh();
        modulator->setParameter(Modulator::kType, 1.0f);
        EXPECT_EQ(modulator->getShape(), Modulator::kSteps);
        modulator->setSync(row.synced);
        modulator->setSpeed(row.speed);
        std::vector<float> values;
        std::vector<long> times;
        const int block = 16;
        // Stopping half a step after the sixteenth change leaves room for rounding to blocks
        // without letting a seventeenth change in.
        for (long t = block; t < (long)(16.5 * row.stepSeconds * 44100); t += block) {
            const size_t before = plugin->sent.size();
            modulator->tick(block, row.tempo, false);
            if (plugin->sent.size() != before) {
                values.push_back(target());
                times.push_back(t);
            }
        }
        // Starts with the table's second entry: the first is 0, which the target already holds, so
        // it is not sent. The sixteenth value is entry 0 again, after the second pass through the
        // table.
        const std::vector<float> expected = {0.125f, 0.0f, 0.375f, 0.0f, 0.625f, 0.0f, 0.875f, 0.0f,
                                             0.125f, 0.0f, 0.375f, 0.0f, 0.625f, 0.0f, 0.875f, 0.0f};
        ASSERT_EQ(values.size(), expected.size()) << row.synced;
        EXPECT_EQ(values, expected) << row.synced;
        // Changes are seen only at block ends, so a gap can be off by up to one block. A free step
        // of about 176.4 samples shows up as 176 or 192.
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_NEAR((times[i] - times[i - 1]) / 44100.0, row.stepSeconds, 1.5 * block / 44100.0) << i;
    }
}

// Sine, square and ramp send only a change of the hundredth step; steps send
// any change at all.
TEST_F(ModulatorTest, HundredthStepForShapesExactTestForSteps)
{
    struct Row {
        VstInt32 shape;
        float current, value;
        bool sent;
    };
    // The shapes compare whole hundredths, not distance: 0.119 against 0.125 is 11 against 12 and
    // is sent, while 0.129 against 0.125 is 12 on both sides and is not, though 0.121 and 0.129
    // lie further apart.
    const Row rows[] = {
        {Modulator::kSine, 0.123f, 0.125f, false},   {Modulator::kSteps, 0.123f, 0.125f, true},
        {Modulator::kSine, 0.119f, 0.125f, true},    {Modulator::kSquare, 0.121f, 0.125f, false},
        {Modulator::kRamp, 0.129f, 0.125f, false},   {Modulator::kSteps, 0.125f, 0.125f, false},
        {Modulator::kSteps, 0.1250001f, 0.125f, true},
    };
    for (const Row& row : rows) {
        fresh();
        modulator->setSync(false);
        modulator->setShape(row.shape);
        modulator->setMinimum(row.value); // min = max: every shape gives exactly this value
        modulator->setMaximum(row.value);
        plugin->values[kTarget] = row.current;
        modulator->tick(kBlock, 0.0, false);
        EXPECT_EQ(plugin->sent.size(), row.sent ? 1u : 0u) << row.shape << " " << row.current;
        // The target is read once whether or not a write follows, since the decision needs its
        // current value.
        EXPECT_EQ(plugin->reads, 1);
    }
}

TEST_F(ModulatorTest, AutomatesThroughTheHostWhileItWritesAutomation)
{
    modulator->setShape(Modulator::kSquare);
    modulator->setSync(false);
    modulator->tick(kBlock, 0.0, false);
    ASSERT_EQ(plugin->sent.size(), 1u);
    EXPECT_TRUE(plugin->automated.empty());

    // Back to the start of the cycle and the target back to 0, so the square's maximum counts as a
    // change again and is sent a second time.
    modulator->reset();
    plugin->values[kTarget] = 0.0f;
    modulator->tick(kBlock, 0.0, true);
    ASSERT_EQ(plugin->sent.size(), 2u);
    ASSERT_EQ(plugin->automated.size(), 1u);
    EXPECT_EQ(plugin->automated[0].index, kTarget);
    EXPECT_EQ(plugin->automated[0].value, 1.0f);
}

// The phase is never wrapped: after days of blocks it is far beyond what an
// int32 holds, and every value sent still comes from the shape.
TEST_F(ModulatorTest, HugePhaseKeepsValuesInRange)
{
    for (VstInt32 shape : {Modulator::kSine, Modulator::kSquare, Modulator::kRamp, Modulator::kSteps}) {
        for (bool synced : {false, true}) {
            fresh();
            modulator->setShape(shape);
            modulator->setSync(synced);
            modulator->setSpeed(0.37f);
            // Two blocks already add up to more than INT32_MAX samples. The growing length keeps
            // the phase from landing on the same spot block after block.
            for (int i = 0; i < 40; ++i) // about 3 x 10^10 samples
                modulator->tick(INT32_MAX / 2 + 12345 * i, 97.0, false);
            for (const Sent& s : plugin->sent) {
                EXPECT_GE(s.value, 0.0f) << shape;
                EXPECT_LE(s.value, 1.0f) << shape;
                if (shape == Modulator::kSteps) {
                    // These are the distinct entries of the default eight-step table; anything
                    // else would mean an index outside it or a value between two steps.
                    EXPECT_TRUE(s.value == 0.0f || s.value == 0.125f || s.value == 0.375f || s.value == 0.625f ||
                                s.value == 0.875f)
                        << s.value;
                }
            }
        }
    }
}

// Synced without a usable tempo the modulator holds still, for every shape.
TEST_F(ModulatorTest, SyncedWithoutTempoHoldsStill)
{
    const double noTempo[] = {0.0, -120.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (VstInt32 shape : {Modulator::kSine, Modulator::kSquare, Modulator::kRamp, Modulator::kSteps}) {
        // Sync is not set here: the test relies on a new modulator being synced, as a free-running
        // one would read the target in spite of the tempo.
        fresh();
        modulator->setShape(shape);
        for (double tempo : noTempo)
            for (int i = 0; i < 10; ++i)
                modulator->tick(kBlock, tempo, false);
        EXPECT_EQ(plugin->reads, 0) << shape;
        EXPECT_TRUE(plugin->sent.empty()) << shape;
        modulator->tick(kBlock, 120.0, false); // the cycle starts where it stood: at 0
        EXPECT_EQ(plugin->reads, 1) << shape;
    }
}

TEST_F(ModulatorTest, PowerOffAndOnContinuesTheCycle)
{
    modulator->setSync(false);
    // 35 blocks here and 34 after the pause make the 69 of a quarter cycle; the 100 blocks without
    // power must add nothing to the phase.
    ticks(35);
    const float before = target();
    modulator->setPower(false);
    ticks(100);
    EXPECT_EQ(target(), before);
    modulator->setPower(true);
    ticks(34);
    EXPECT_NEAR(target(), 0.5f, 0.011); // 69 blocks of running, 0.8 s: a quarter cycle
    // Without the reset the next 0.8 s would carry the sine from its quarter to its half, near 1.
    // The target is cleared so that 0.5 has to be reached by new writes.
    modulator->reset();
    plugin->values[kTarget] = 0.0f;
    run(0.8);
    EXPECT_NEAR(target(), 0.5f, 0.011);
}

TEST_F(ModulatorTest, ResetTakesTheTargetsSampleRate)
{
    // The fixture's reset took 44100 Hz, so a second reset is needed. With the old rate, the 138
    // blocks that 0.8 s now takes would count as 1.6 s and end near 1 instead of 0.5.
    plugin->setSampleRate(88200.0f);
    modulator->reset();
    modulator->setSync(false);
    run(0.8); // 0.8 s at the new rate is still a quarter cycle
    EXPECT_NEAR(target(), 0.5f, 0.011);
}

TEST_F(ModulatorTest, ParametersReadBack)
{
    struct Row {
        VstInt32 index;
        float value, readBack;
    };
    // The type is cut down to whole thirds, so 0.99 reads back as 2/3. The index is cut to an
    // integer and held to the int32 range, with NaN giving 0. Sync needs more than 0.5. Speed,
    // minimum, maximum and steps are kept as given, even outside 0 to 1, and an unknown index is
    // ignored and reads 0.
    const Row rows[] = {
        {Modulator::kType, 0.0f, 0.0f},         {Modulator::kType, 1.0f / 3.0f, 1.0f / 3.0f},
        {Modulator::kType, 2.0f / 3.0f, 2.0f / 3.0f}, {Modulator::kType, 1.0f, 1.0f},
        {Modulator::kType, 0.99f, 2.0f / 3.0f}, {Modulator::kIndex, 0.5f, 0.0f},
        {Modulator::kIndex, 26.0f, 26.0f},      {Modulator::kIndex, 1e30f, (float)INT32_MAX},
        {Modulator::kIndex, -1e30f, (float)INT32_MIN}, {Modulator::kIndex, std::nanf(""), 0.0f},
        {Modulator::kSpeed, 1.5f, 1.5f},        {Modulator::kMin, -2.0f, -2.0f},
        {Modulator::kMax, 3.0f, 3.0f},          {Modulator::kSync, 0.5f, 0.0f},
        {Modulator::kSync, 0.6f, 1.0f},         {Modulator::kPower, 0.0f, 0.0f},
        {Modulator::kFirstStep, 0.7f, 0.7f},    {Modulator::kFirstStep + 7, -0.5f, -0.5f},
        {Modulator::kParameterCount, 1.0f, 0.0f}, {-1, 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        modulator->setParameter(row.index, row.value);
        EXPECT_EQ(modulator->getParameter(row.index), row.readBack) << row.index << " " << row.value;
    }
    EXPECT_EQ(modulator->getStep(0), 0.7f);
    EXPECT_EQ(modulator->getStep(7), -0.5f);
}

TEST_F(ModulatorTest, StepTable)
{
    // Even steps are 0 and odd ones are their index divided by the count, here 1/8, 3/8, 5/8 and
    // 7/8.
    const float expected[] = {0.0f, 0.125f, 0.0f, 0.375f, 0.0f, 0.625f, 0.0f, 0.875f};
    EXPECT_EQ(modulator->getStepCount(), 8);
    for (VstInt32 i = 0; i < 8; ++i)
        EXPECT_EQ(modulator->getStep(i), expected[i]) << i;
    modulator->setStep(2, 0.5f);
    // Writes outside the table are dropped, and reads there give 0.
    modulator->setStep(8, 0.5f);
    modulator->setStep(-1, 0.5f);
    EXPECT_EQ(modulator->getStep(8), 0.0f);
    EXPECT_EQ(modulator->getStep(-1), 0.0f);
    modulator->setStepCount(8); // the same count keeps the table
    EXPECT_EQ(modulator->getStep(2), 0.5f);
    // A count of 0 is refused and leaves the old count in place.
    modulator->setStepCount(0);
    EXPECT_EQ(modulator->getStepCount(), 8);
    // A different count builds a new default table: the 0.5 set in step 2 is gone, and step 3 is
    // now 3/4 instead of 3/8.
    modulator->setStepCount(4);
    EXPECT_EQ(modulator->getStep(2), 0.0f);
    EXPECT_EQ(modulator->getStep(3), 0.75f);
    EXPECT_EQ(modulator->getStep(4), 0.0f);
}

TEST(StepModulatorTest, WithoutTableOrTargetDoesNothing)
{
    StepModulator modulator; // no target, no step count
    modulator.setPower(true);
    modulator.setShape(Modulator::kSteps);
    modulator.reset();
    // Without a target neither reset nor tick may follow the pointer; getting past these two calls
    // is the check.
    modulator.tick(kBlock, 120.0, true);
    FakePlugin plugin;
    modulator.setTarget(&plugin);
    // Now there is a target but still no table, so the step shape has no value to send.
    modulator.tick(kBlock, 120.0, true);
    EXPECT_TRUE(plugin.sent.empty());
    EXPECT_EQ(modulator.getStep(0), 0.0f);
}
