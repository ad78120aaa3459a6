// The delay voice and the note table, driven directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "polytap/voices/DelayVoice.h"
#include "polytap/voices/FilteredDelayVoice.h"
#include "polytap/voices/SyncNoteTable.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A voice as the plug-in sets it up: 10 x 56000 samples, frozen.
void setUpLikeThePlugin(DelayVoice& voice)
{
    // Has to precede freezeSize: a voice built with 44100 grows to a base of 56000 only while its
    // size is still free.
    voice.setDelay(56000);
    voice.setWritePosition(0);
    voice.freezeSize();
    // Full volume and no feedback let an impulse come back once, at its own level, so the first
    // non-zero output marks the delay length.
    voice.setParameter(DelayVoice::kVolume, 1.0f);
    voice.setParameter(DelayVoice::kFeedback, 0.0f);
}

// Sends an impulse through a fresh block of the given length; returns the
// index of the first sample that is not 0 (0 for a bypassed voice).
long firstEcho(DelayVoice& voice, float samplesPerBeat, long frames)
{
    // The output starts at zero because process adds to it; anything left there would be taken for
    // an echo.
    std::vector<float> input(frames, 0.0f), output(frames, 0.0f);
    input[0] = 1.0f;
    // A bypassed voice adds the input straight to the output, which puts the impulse at index 0.
    voice.process(input.data(), output.data(), (VstInt32)frames, samplesPerBeat);
    for (long i = 0; i < frames; ++i)
        if (output[i] != 0.0f)
            return i;
    // No echo inside the block. This differs from 0, the bypass result, so frames has to exceed
    // the longest delay a caller expects to hear.
    return -1;
}

} // namespace

TEST(SyncNoteTableTest, EntriesInStoredOrder)
{
    struct Row {
        VstInt32 index;
        const char* name;
        float quarters;
    };
    // Samples of the triplet, straight and dotted entries plus both ends, then indices on either
    // side of the table, which must fall back instead of reading past the array.
    const Row rows[] = {
        {0, "1/256", 0.015625f}, {3, "1/32T", 1.0f / 12.0f}, {5, "1/32D", 0.1875f}, {6, "1/16T", 1.0f / 6.0f},
        {12, "1/4T", 2.0f / 3.0f}, {13, "1/4", 1.0f}, {14, "1/4D", 1.5f}, {15, "1/2T", 4.0f / 3.0f},
        {18, "1T", 8.0f / 3.0f}, {21, "2T", 16.0f / 3.0f}, {23, "2D", 12.0f}, {24, "4", 16.0f},
        {25, "Invalid", 1.0f}, {1000, "Invalid", 1.0f}, {-1, "Invalid", 1.0f},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(SyncNoteTable::noteName(row.index), row.name) << row.index;
        EXPECT_EQ(SyncNoteTable::noteLength(row.index), row.quarters) << row.index;
    }
    // Each dotted value is longer than the triplet after it.
    for (VstInt32 i = 5; i < SyncNoteTable::noteCount - 2; i += 3)
        EXPECT_GT(SyncNoteTable::noteLength(i), SyncNoteTable::noteLength(i + 1)) << i;
    // The selector truncates and does not clamp: NaN ends at entry 0, while 1e30 saturates to
    // INT32_MAX, an index that the lookups above answer with their fallback.
    EXPECT_EQ(SyncNoteTable::entryFor(0.0f), 0);
    EXPECT_EQ(SyncNoteTable::entryFor(0.5f), 12);
    EXPECT_EQ(SyncNoteTable::entryFor(1.0f), 24);
    EXPECT_EQ(SyncNoteTable::entryFor(kNaN), 0);
    EXPECT_EQ(SyncNoteTable::entryFor(1e30f), INT32_MAX);
}

TEST(DelayVoiceTest, DelayZeroPassesTheBlockScaledByVolumeWithoutTouchingTheLine)
{
    // No delay is set, so the voice starts at delay 0. The feedback of 0.9 must have no effect on
    // this path.
    DelayVoice voice(100);
    voice.setParameter(DelayVoice::kVolume, 0.5f);
    voice.setParameter(DelayVoice::kFeedback, 0.9f);
    std::vector<float> input = {1.0f, -2.0f, 0.25f, 3.0f}, output(4, 1.0f);
    voice.process(input.data(), output.data(), 4, 1.0f);
    // Each sample is the old 1.0 plus half the input, for example 1.0 + 0.5 x -2.0 = 0.0.
    EXPECT_EQ(output, (std::vector<float>{1.5f, 0.0f, 1.125f, 2.5f})); // added, not overwritten

    // Nothing was written into the line: a real delay now hears silence.
    voice.setDelay(2);
    // Four samples run through the two-sample line twice, so anything stored in either slot would
    // be heard at the volume still set.
    std::vector<float> silence(4, 0.0f), after(4, 0.0f);
    voice.process(silence.data(), after.data(), 4, 1.0f);
    EXPECT_EQ(after, silence);
}

// The block loop splits at the wrap for speed; it must give exactly what the
// plain sample-by-sample line gives, for any block length, delay change and
// for input and output in one buffer.
TEST(DelayVoiceTest, MatchesSampleBySampleLineAcrossBlocksAndDelayChanges)
{
    DelayVoice voice(100);
    voice.freezeSize(); // delays up to the whole line, which stays
    // Reference line of ten times the base size of 100, the same length as the voice's own.
    std::vector<float> line(1000, 0.0f);
    VstInt32 pos = 0;
    // A fixed seed repeats the same sequence of blocks on every run, so a failing block number can
    // be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int block = 0; block < 400; ++block) {
        // Blocks of 1 to 300 samples against delays of 0 to 1000 cover blocks with no wrap, one
        // wrap and, with the short delays, many wraps.
        const VstInt32 frames = 1 + (VstInt32)(random() % 300);
        VstInt32 delay = (VstInt32)(random() % 1001);
        if (block % 5 == 0)
            delay = 1 + (VstInt32)(random() % 8); // shrinks below the position
        const float feedback = sample(random), volume = sample(random);
        voice.setDelay(delay);
        voice.setFeedback(feedback);
        voice.setVolume(volume);

        std::vector<float> input(frames), expected(frames);
        for (float& x : input)
            x = sample(random);
        for (float& y : expected)
            y = sample(random);
        // Both sides start from the same random content, so the comparison also proves that
        // process adds to the output.
        std::vector<float> actual = expected;
        const bool inPlace = block % 3 == 0;
        // In place, the buffer already holds the input when the echo is added, so the expected
        // result has to start from the input as well.
        if (inPlace)
            expected = input;
        std::vector<float> source = input;
        for (VstInt32 j = 0; j < frames; ++j) {
            // Delay 0 leaves both line and position alone, so the next non-zero delay continues
            // from the old position and contents.
            if (delay == 0) {
                expected[j] += source[j] * volume;
                continue;
            }
            // The slot is read before it is overwritten: it holds what was stored one full round
            // earlier, which is what makes the delay.
            const float y = line[pos];
            line[pos] = source[j] + y * feedback;
            expected[j] += y * volume;
            // The test is >= because the delay may have shrunk below the position. At position 250
            // with a new delay of 4, slot 250 is still used once, then the position returns to 0.
            if (++pos >= delay)
                pos = 0;
        }
        if (inPlace) {
            actual = input;
            voice.process(actual.data(), actual.data(), frames, 1.0f);
        } else {
            voice.process(input.data(), actual.data(), frames, 1.0f);
        }
        // Compares bytes, not values, so even a different rounding or the sign of a zero fails.
        // ASSERT stops at the first bad block, since later ones would inherit its line.
        ASSERT_EQ(0, std::memcmp(actual.data(), expected.data(), frames * sizeof(float))) << "block " << block;
    }
}

TEST(DelayVoiceTest, FeedbackOneRecirculatesWithoutGrowingOrDecaying)
{
    DelayVoice voice(100);
    voice.setDelay(100);
    voice.setParameter(DelayVoice::kVolume, 1.0f);
    voice.setParameter(DelayVoice::kFeedback, 1.0f);
    // 512 is not a multiple of 100, so the echoes land at different offsets in successive blocks
    // and the line wraps inside them.
    std::vector<float> input(512, 0.0f), output(512);
    input[0] = 0.75f;
    long echoes = 0;
    for (int block = 0; block < 100; ++block) {
        std::fill(output.begin(), output.end(), 0.0f);
        voice.process(input.data(), output.data(), 512, 1.0f);
        // Only the first block carries the impulse; all later sound comes from feedback alone.
        input[0] = 0.0f;
        for (int j = 0; j < 512; ++j) {
            const long t = block * 512L + j;
            // 0.75 has an exact float value and is multiplied by 1 on each round, so equality
            // holds however often it recirculates.
            ASSERT_EQ(output[j], t > 0 && t % 100 == 0 ? 0.75f : 0.0f) << t;
            echoes += output[j] != 0.0f;
        }
    }
    // 100 blocks give 51200 samples. The multiples of 100 from 100 to 51100 make 511 echoes.
    EXPECT_EQ(echoes, 511);
}

TEST(DelayVoiceTest, SyncedLengthIsTheNoteAtTheTempo)
{
    struct Row {
        float delayValue;
        float samplesPerBeat;
        long echo; // 0: bypassed
    };
    // Values such as 13.5 / 24 aim at the middle of an entry, so rounding cannot tip them into a
    // neighbour. "1/4T" at one sample per beat is 2/3 of a sample, too short to delay anything.
    // "4" at 44100 needs 705600 samples, more than the line's 560000.
    const Row rows[] = {
        {1.0f, 1.0f, 16},          // no time information: "4" is 16 samples
        {13.5f / 24.0f, 1.0f, 1},  // "1/4": one sample
        {0.5f, 1.0f, 0},           // "1/4T", below "1/4": bypassed
        {0.0f, 1.0f, 0},           // "1/256"
        {1.0f, 22050.0f, 352800},  // "4" at 120 beats per minute fits the line
        {1.0f, 44100.0f, 0},       // "4" at 60: longer than the line, bypassed
        {10.5f / 24.0f, 22050.0f, 11025}, // "1/8"
        {1.0f, kInfinity, 0},      // host tempo 0
        {1.0f, kNaN, 0},
        {1.0f, -22050.0f, 0},
        {2.0f, 22050.0f, 22050},   // beyond the table: length 1.0
    };
    for (const Row& row : rows) {
        // A new voice for each row, so that neither line contents nor position carry over.
        DelayVoice voice(44100);
        setUpLikeThePlugin(voice);
        voice.setParameter(DelayVoice::kSync, 1.0f);
        voice.setParameter(DelayVoice::kDelay, row.delayValue);
        // 360000 frames leave room for the longest expected echo, at 352800.
        EXPECT_EQ(firstEcho(voice, row.samplesPerBeat, 360000), row.echo)
            << row.delayValue << " at " << row.samplesPerBeat;
    }
}

// After construction the line never grows: a Delay value above 1 (a modulator
// can send any) keeps it and a length beyond it bypasses.
TEST(DelayVoiceTest, DelayValuesOutsideTheRangeKeepTheLine)
{
    struct Row {
        float value;
        VstInt32 delay;
        long echo;
    };
    // The delay is the value times the base of 56000: 10.0 just fills the line of 560000, and 10.5
    // asks for 588000 and bypasses. Negative lengths are stored as they come and bypass too.
    const Row rows[] = {
        {1.0f, 56000, 56000},
        {2.0f, 112000, 112000}, // still inside the line of 560000
        {10.0f, 560000, 560000},
        {10.5f, 588000, 0},
        {1e30f, INT32_MAX, 0},
        {kInfinity, INT32_MAX, 0},
        {-0.5f, -28000, 0},
        {kNaN, 0, 0},
    };
    for (const Row& row : rows) {
        DelayVoice voice(44100);
        setUpLikeThePlugin(voice);
        voice.setParameter(DelayVoice::kDelay, row.value);
        // The requested length is kept even when it cannot be played; the bypass is decided
        // without altering the setting.
        EXPECT_EQ(voice.getDelay(), row.delay) << row.value;
        EXPECT_EQ(voice.getBaseSize(), 56000) << row.value;
        EXPECT_EQ(voice.lineLength(), 560000) << row.value;
        // 600000 frames reach past the end of the line, so the echo at 560000 is still seen.
        EXPECT_EQ(firstEcho(voice, 1.0f, 600000), row.echo) << row.value;
    }
}

TEST(DelayVoiceTest, DelayAboveBaseSizeGrowsTheLineOnlyBeforeFreezing)
{
    FilteredDelayVoice voice;
    EXPECT_EQ(voice.getBaseSize(), 44100);
    EXPECT_EQ(voice.lineLength(), 441000);
    voice.setDelay(56000);
    EXPECT_EQ(voice.getBaseSize(), 56000);
    EXPECT_EQ(voice.lineLength(), 560000);
    // The Delay parameter is relative to the base size, so the length that has just enlarged the
    // base reads back as 1.0.
    EXPECT_EQ(voice.getParameter(DelayVoice::kDelay), 1.0f);
    voice.freezeSize();
    voice.setDelay(70000);
    voice.resize(70000);
    EXPECT_EQ(voice.getBaseSize(), 56000);
    EXPECT_EQ(voice.lineLength(), 560000);
    // The delay itself still changes after freezing: 70000 / 56000 reads back as 1.25, though the
    // base and line stay put.
    EXPECT_EQ(voice.getParameter(DelayVoice::kDelay), 1.25f);
}

TEST(DelayVoiceTest, ResizeToAShorterLineKeepsProcessingInsideIt)
{
    DelayVoice voice(1000);
    voice.setDelay(900);
    voice.setVolume(0.5f);
    std::vector<float> input(800, 0.5f), output(800, 0.0f);
    voice.process(input.data(), output.data(), 800, 1.0f); // position now 800
    // Lowered before the resize, because a base size shorter than the current delay is refused.
    voice.setDelay(50);
    voice.resize(50); // nothing froze the size: a line of 500
    EXPECT_EQ(voice.lineLength(), 500);
    voice.resize(40); // refused: shorter than the delay
    EXPECT_EQ(voice.lineLength(), 500);
    std::fill(output.begin(), output.end(), 0.0f);
    voice.process(input.data(), output.data(), 200, 1.0f);
    // The first block left 0.5 in the old line and the position at 800, outside the new 500.
    // Silence here shows that neither survived the resize.
    EXPECT_EQ(output[0], 0.0f);
    // The input of 0.5 at volume 0.5 gives 0.25.
    EXPECT_EQ(output[50], 0.25f); // a fresh line, 50 samples long
}

TEST(DelayVoiceTest, VoiceWithoutLineBypasses)
{
    // Besides zero and negative sizes, INT32_MAX / 10 + 1 is the smallest base whose tenfold line
    // length no longer fits an int32.
    for (VstInt32 baseSize : {0, -5, INT32_MAX / 10 + 1, INT32_MAX}) {
        DelayVoice voice(baseSize);
        EXPECT_EQ(voice.lineLength(), 0) << baseSize;
        // Frozen before setDelay, which could otherwise grow a line for the voice.
        voice.freezeSize();
        voice.setDelay(10);
        voice.setParameter(DelayVoice::kVolume, 1.0f);
        voice.clear();
        EXPECT_EQ(firstEcho(voice, 1.0f, 64), 0) << baseSize;
        voice.setSync(true);
        EXPECT_EQ(firstEcho(voice, 1.0f, 64), 0) << baseSize;
        // The quotient is used only for a positive base; zero and negative ones must read back 0
        // instead of dividing.
        EXPECT_EQ(voice.getParameter(DelayVoice::kDelay), baseSize > 0 ? 10.0f / (float)baseSize : 0.0f);
    }
}

TEST(DelayVoiceTest, ClearEmptiesTheLineAndKeepsTheSettings)
{
    DelayVoice voice(100);
    voice.setDelay(10);
    voice.setParameter(DelayVoice::kFeedback, 0.5f);
    std::vector<float> input(64, 1.0f), output(64, 0.0f);
    // 64 samples pass through a delay of 10, so all ten slots hold something before the clear.
    voice.process(input.data(), output.data(), 64, 1.0f);
    voice.clear();
    std::vector<float> silence(64, 0.0f);
    std::fill(output.begin(), output.end(), 0.0f);
    voice.process(silence.data(), output.data(), 64, 1.0f);
    EXPECT_EQ(output, silence);
    EXPECT_EQ(voice.getDelay(), 10);
    EXPECT_EQ(voice.getParameter(DelayVoice::kFeedback), 0.5f);
}

TEST(DelayVoiceTest, ParameterValuesAreStoredUnclamped)
{
    FilteredDelayVoice voice;
    struct Row {
        VstInt32 index;
        float value, readBack;
    };
    // Index 3 reads back as a switch that is on only above 0.5. Index 4 comes back in quarter
    // steps, so 0.2 gives 0. Indices 7 and -1 name no parameter: setting them is ignored and
    // reading gives 0.
    const Row rows[] = {
        {1, 1.5f, 1.5f}, {2, -0.25f, -0.25f}, {3, 0.5f, 0.0f}, {3, 0.51f, 1.0f},
        {4, 0.75f, 0.75f}, {4, 0.2f, 0.0f}, {5, 0.3f, 0.3f}, {6, 0.9f, 0.9f}, {7, 1.0f, 0.0f}, {-1, 1.0f, 0.0f},
    };
    for (const Row& row : rows) {
        voice.setParameter(row.index, row.value);
        EXPECT_EQ(voice.getParameter(row.index), row.readBack) << row.index << " " << row.value;
    }
}

TEST(DelayVoiceTest, DelayValueReadBackSetsTheSameDelay)
{
    // A host saves what it reads and sets it again; every length must survive that.
    FilteredDelayVoice voice;
    voice.setDelay(56000);
    voice.freezeSize();
    int nudged = 0;
    // Covers each whole length from 0 up to the full base size, both ends included.
    for (VstInt32 samples = 0; samples <= 56000; ++samples) {
        voice.setDelay(samples);
        const float value = voice.getParameter(DelayVoice::kDelay);
        // Counts the lengths where the voice returns something other than the plain float
        // quotient.
        nudged += value != (float)samples / 56000.0f;
        // Setting the value multiplies by 56000 and truncates, so a quotient rounded slightly low
        // would lose a whole sample.
        voice.setParameter(DelayVoice::kDelay, value);
        ASSERT_EQ(voice.getDelay(), samples);
    }
    // Guards the test itself: with no adjusted value, the loop would not have met the rounding
    // case it is there for.
    EXPECT_GT(nudged, 0) << "the plain quotient maps some lengths one sample short";
}
