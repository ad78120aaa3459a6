// The state-variable filter and the filtered voice, driven directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "polytap/voices/DelayVoice.h"
#include "polytap/voices/FilteredDelayVoice.h"
#include "polytap/voices/StateVariableFilter.h"

namespace {

// Checks StateVariableFilter alone, then FilteredDelayVoice, which sends a delay voice's wet
// signal through such a filter and adds the result to the destination. The filter tests compare
// coefficients and responses with values worked out by hand. The voice tests mostly compare two
// routes that must agree bit for bit: voice against bare voice plus filter, filters side by side
// against alone, and prepared blocks against process. Filters and delay lines keep state between
// blocks, so both routes must get the same settings and the same input in the same order.
constexpr double kPi = 3.14159265358979323846;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Goes through setParameter, so values outside 0 to 1 and NaN reach the filter as a host or
// modulator would send them.
void configure(StateVariableFilter& filter, float type, float cutoff, float resonance)
{
    filter.setParameter(StateVariableFilter::kType, type);
    filter.setParameter(StateVariableFilter::kCutoff, cutoff);
    filter.setParameter(StateVariableFilter::kResonance, resonance);
}

// Largest magnitude from from up to but not including to, and 0 for an empty range. A NaN sample
// is passed over, because std::max keeps its first argument when the comparison fails.
float peak(const std::vector<float>& block, size_t from, size_t to)
{
    float m = 0.0f;
    for (size_t i = from; i < to; ++i)
        m = std::max(m, std::fabs(block[i]));
    return m;
}

} // namespace

TEST(StateVariableFilterTest, Coefficients)
{
    // With r as the cutoff divided by twice the sample rate, f is 2 sin(pi r). The rate is doubled
    // because the filter iterates twice per sample, hence 88200 in the rows at 44100 Hz. At r =
    // 0.25, f is about 1.414.
    const double f25 = 2.0 * std::sin(kPi * 0.25); // the limit: half the sample rate
    // Damping at resonance 0.5, about 0.318. Resonance 0 gives 2 and resonance 1 gives 0.
    const double q50 = 2.0 * (1.0 - std::pow(0.5, 0.25));
    struct Row {
        float rate, type, cutoff, resonance;
        double f, q;
    };
    // The same cutoff value means a different frequency for each type: 0.5 is 3520 Hz for the
    // notch, 2501 Hz for the highpass and 2660 Hz for the bandpass. At 8000 Hz the damping limit
    // 2/f - f/2 is about 0.707, so it cuts the 2 of resonance 0 but leaves the 0.318 of resonance
    // 0.5 alone. A NaN cutoff ends at the upper frequency limit, while a NaN resonance counts as
    // 0.
    const Row rows[] = {
        {44100.0f, 0.5f, 0.0f, 0.0f, 2.0 * std::sin(kPi * 160.0 / 88200.0), 2.0},  // lowpass 160 Hz
        {22050.0f, 0.5f, 0.0f, 0.0f, 2.0 * std::sin(kPi * 160.0 / 44100.0), 2.0},
        {44100.0f, 0.25f, 0.5f, 0.0f, 2.0 * std::sin(kPi * 3520.0 / 88200.0), 2.0}, // notch
        {44100.0f, 0.75f, 0.5f, 0.0f, 2.0 * std::sin(kPi * 2501.0 / 88200.0), 2.0}, // highpass
        {44100.0f, 1.0f, 0.5f, 0.0f, 2.0 * std::sin(kPi * 2660.0 / 88200.0), 2.0},  // bandpass
        {8000.0f, 0.75f, 1.0f, 0.0f, f25, f25 / 2.0},   // r held at 0.25, q at 2/f - f/2
        {8000.0f, 1.0f, 1.0f, 0.0f, f25, f25 / 2.0},
        {8000.0f, 0.75f, 1.0f, 0.5f, f25, q50},         // below the limit
        {44100.0f, 0.5f, 0.0f, 0.5f, 2.0 * std::sin(kPi * 160.0 / 88200.0), q50},
        {44100.0f, 0.5f, 0.0f, 1.0f, 2.0 * std::sin(kPi * 160.0 / 88200.0), 0.0}, // undamped
        // Values no control sends, as a modulator might: the filter stays stable.
        {44100.0f, 0.5f, -1.0f, 0.0f, 0.0, 2.0},
        {44100.0f, 0.5f, kNaN, 0.0f, f25, f25 / 2.0},
        {44100.0f, 0.5f, 0.0f, 2.0f, 2.0 * std::sin(kPi * 160.0 / 88200.0), 0.0},
        {44100.0f, 0.5f, 0.0f, -1.0f, 2.0 * std::sin(kPi * 160.0 / 88200.0), 2.0},
        {44100.0f, 0.5f, 0.0f, kNaN, 2.0 * std::sin(kPi * 160.0 / 88200.0), 2.0},
    };
    for (const Row& row : rows) {
        StateVariableFilter filter(row.rate);
        configure(filter, row.type, row.cutoff, row.resonance);
        const StateVariableFilter::Coefficients c = filter.coefficients();
        EXPECT_DOUBLE_EQ(c.frequency, row.f) << row.rate << " " << row.type << " " << row.cutoff << " " << row.resonance;
        EXPECT_DOUBLE_EQ(c.damping, row.q) << row.rate << " " << row.type << " " << row.cutoff << " " << row.resonance;
    }
    // A new sample rate recomputes.
    StateVariableFilter filter(44100.0f);
    configure(filter, 0.5f, 0.0f, 0.0f);
    // The cutoff is not set again, so the new coefficient must come from the stored parameter:
    // still 160 Hz, now over 44100.
    filter.setSampleRate(22050.0f);
    EXPECT_DOUBLE_EQ(filter.coefficients().frequency, 2.0 * std::sin(kPi * 160.0 / 44100.0));
}

TEST(StateVariableFilterTest, TypeFromParameterValue)
{
    // The type is four times the value, cut towards zero: 0.24 gives 0.96 and so 0. It is not held
    // to the table, so 2 becomes 8 and -1 becomes -4, and it reads back as a quarter of the stored
    // type.
    const std::pair<float, VstInt32> rows[] = {{1.0f, 4}, {0.75f, 3}, {0.5f, 2}, {0.25f, 1}, {0.24f, 0},
                                               {0.0f, 0}, {2.0f, 8}, {-1.0f, -4}, {kNaN, 0}};
    for (const auto& row : rows) {
        StateVariableFilter filter(44100.0f);
        filter.setParameter(StateVariableFilter::kType, row.first);
        EXPECT_EQ(filter.getType(), row.second) << row.first;
        EXPECT_EQ(filter.getParameter(StateVariableFilter::kType), row.second * 0.25f) << row.first;
    }
    StateVariableFilter filter(44100.0f);
    EXPECT_EQ(filter.getType(), StateVariableFilter::kNotch);
    filter.setParameter(StateVariableFilter::kDrive, 0.5f);
    EXPECT_FLOAT_EQ(filter.getParameter(StateVariableFilter::kDrive), 0.5f);
    EXPECT_EQ(filter.parameterCount(), 4);
    EXPECT_EQ(filter.getParameter(9), 0.0f);
}

// Type 0, and any type outside the table, filters nothing.
TEST(StateVariableFilterTest, NoTypePassesUnchangedOrCopies)
{
    for (float type : {0.0f, 0.2f, 2.0f, -0.5f}) {
        StateVariableFilter filter(44100.0f);
        configure(filter, type, 0.3f, 0.9f);
        // Negative zero and NaN are there for memcmp: an ordinary comparison would miss a changed
        // sign of zero and would reject a NaN that was kept.
        const std::vector<float> block = {1.0f, -0.0f, kNaN, 3.5f, -2.0f};
        std::vector<float> buffer = block;
        filter.processInPlace(buffer.data(), 5);
        EXPECT_EQ(0, std::memcmp(buffer.data(), block.data(), sizeof(float) * 5)) << type;
        // Filled with 7 so that process has to write the samples even though the filter does
        // nothing.
        std::vector<float> copy(5, 7.0f);
        filter.process(block.data(), copy.data(), 5);
        EXPECT_EQ(0, std::memcmp(copy.data(), block.data(), sizeof(float) * 5)) << type;
    }
}

// The first output of an impulse shows the two iterations and their average.
TEST(StateVariableFilterTest, ImpulseAveragesTwoIterations)
{
    for (VstInt32 type = 1; type <= 4; ++type) {
        StateVariableFilter filter(44100.0f);
        configure(filter, type * 0.25f, 0.4f, 0.3f);
        const double f = filter.coefficients().frequency, q = filter.coefficients().damping;
        // First iteration from zero state: notch 1, low 0, high 1, band f.
        const double notch2 = 1.0 - q * f, low2 = f * f, high2 = notch2 - low2, band2 = f + f * high2;
        // Indexed by type, each entry being half of the first iteration plus half of the second.
        // Entry 0 only fills the place of the type that does not filter and is not read.
        const double expected[] = {0.0, 0.5 + 0.5 * notch2, 0.5 * low2, 0.5 + 0.5 * high2, 0.5 * f + 0.5 * band2};
        float impulse[2] = {1.0f, 0.0f};
        filter.processInPlace(impulse, 2);
        EXPECT_FLOAT_EQ(impulse[0], (float)expected[type]) << type;
    }
}

// Each type by its answer to DC and to the highest frequency.
TEST(StateVariableFilterTest, OutputsSelectedByType)
{
    struct Row {
        float type;
        float dcGain, topGain; // about 1 or about 0
    };
    // The notch passes both ends of the spectrum, the lowpass only DC, the highpass only the top
    // and the bandpass neither.
    const Row rows[] = {{0.25f, 1, 1}, {0.5f, 1, 0}, {0.75f, 0, 1}, {1.0f, 0, 0}};
    for (const Row& row : rows) {
        StateVariableFilter dcFilter(44100.0f);
        configure(dcFilter, row.type, 0.3f, 0.0f);
        // Long enough for the start-up transient to die away, so the last sample is the settled DC
        // gain.
        std::vector<float> dc(20000, 1.0f);
        dcFilter.processInPlace(dc.data(), 20000);
        EXPECT_NEAR(dc.back(), row.dcGain, 1e-3) << row.type;

        // A filter of its own, because the first one still holds the state left by the DC signal.
        StateVariableFilter topFilter(44100.0f);

        configure(topFilter, row.type, 0.3f, 0.0f);
        std::vector<float> top(20000);
        // Alternating signs make a tone at half the sample rate, the highest a sampled signal can
        // hold.
        for (size_t i = 0; i < top.size(); ++i)
            top[i] = i % 2 ? -1.0f : 1.0f;
        topFilter.processInPlace(top.data(), 20000);
        // Only the last 1000 samples count, after the transient from the sudden start.
        const float gain = peak(top, 19000, 20000);
        if (row.topGain > 0.5f)
            EXPECT_GT(gain, 0.5f) << row.type;
        else
            EXPECT_LT(gain, 0.1f) << row.type;
    }
}

TEST(StateVariableFilterTest, ResonanceOneRingsWithoutDecay)
{
    for (float type : {0.5f, 1.0f}) {
        StateVariableFilter ringing(44100.0f);
        configure(ringing, type, 0.1f, 1.0f);
        StateVariableFilter damped(44100.0f);
        configure(damped, type, 0.1f, 0.3f);
        std::vector<float> a(88200, 0.0f);
        a[0] = 1.0f;
        std::vector<float> b = a;
        ringing.processInPlace(a.data(), (VstInt32)a.size());
        damped.processInPlace(b.data(), (VstInt32)b.size());
        // Compares the first 2000 samples with the last 2000 of two seconds. At resonance 1 the
        // damping is 0 and the peaks must agree within 5 percent, which leaves room for where the
        // samples fall on the wave.
        const float early = peak(a, 0, 2000), late = peak(a, 86200, 88200);
        EXPECT_GT(early, 0.01f) << type;
        EXPECT_NEAR(late / early, 1.0f, 0.05f) << type;
        // The counterpart with damping: the same impulse must have fallen to less than a
        // millionth, which shows that the steady ringing comes from the resonance setting.
        EXPECT_LT(peak(b, 86200, 88200), 1e-6f * peak(b, 0, 2000)) << type;
    }
}

// The filter works on the wet signal after the gain and outside the loop: a
// filtered voice gives, sample for sample, a bare voice's output through a filter.
TEST(FilteredDelayVoiceTest, SameAsBareVoiceThroughFilter)
{
    FilteredDelayVoice voice;
    DelayVoice bare(44100);
    StateVariableFilter filter(44100.0f);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int block = 0; block < 80; ++block) {
        VstInt32 frames = 1 + (VstInt32)(random() % 3000);
        // The filtered voice has to split this block, while the bare voice and the filter take it
        // whole. Any state lost between pieces would show in the comparison.
        if (block == 40)
            frames = 50000; // longer than the wet buffer: done in pieces
        const float type = (float)(random() % 5) * 0.25f, cutoff = unit(random), resonance = unit(random);
        // Delays are often shorter than the block, so the feedback loop reads samples written
        // earlier in the same call. The first block has delay 0.
        const VstInt32 delay = block == 0 ? 0 : (VstInt32)(random() % 2000);
        // The feedback stays within -0.9 to 0.9, so the loop dies away instead of growing over the
        // 80 blocks.
        const float feedback = 1.8f * unit(random) - 0.9f, volume = 2.0f * unit(random) - 1.0f;
        voice.setDelay(delay);
        bare.setDelay(delay);
        voice.setFeedback(feedback);
        bare.setFeedback(feedback);
        voice.setVolume(volume);
        bare.setVolume(volume);
        voice.setParameter(FilteredDelayVoice::kFilterType, type);
        filter.setParameter(StateVariableFilter::kType, type);
        voice.setParameter(FilteredDelayVoice::kCutoff, cutoff);
        filter.setParameter(StateVariableFilter::kCutoff, cutoff);
        voice.setParameter(FilteredDelayVoice::kResonance, resonance);
        filter.setParameter(StateVariableFilter::kResonance, resonance);

        std::vector<float> input(frames), output(frames);
        for (VstInt32 j = 0; j < frames; ++j) {
            // Negative zeros in the first block pin down the sign of zero. The wet buffer starts
            // at positive zero, so adding it to a destination of -0.0 must give +0.0, and memcmp
            // sees the difference.
            input[j] = block == 0 ? -0.0f : unit(random) - 0.5f;
            output[j] = block == 0 ? -0.0f : unit(random) - 0.5f;
        }
        // The voice adds to its destination. The reference therefore builds the wet signal on
        // zeros, filters it, and only then adds it to the old output.
        std::vector<float> wet(frames, 0.0f), expected = output;
        bare.process(input.data(), wet.data(), frames, 1.0f);
        filter.processInPlace(wet.data(), frames);
        for (VstInt32 j = 0; j < frames; ++j)
            expected[j] += wet[j];
        // The reference above has already read input, which matters because the voice now
        // overwrites it. What was in the buffer stays as the dry part, so expected starts from
        // input.
        if (block % 3 == 1) { // source and destination in one buffer
            expected = input;
            for (VstInt32 j = 0; j < frames; ++j)
                expected[j] += wet[j];
            voice.process(input.data(), input.data(), frames, 1.0f);
            output = input;
        } else {
            voice.process(input.data(), output.data(), frames, 1.0f);
        }
        ASSERT_EQ(0, std::memcmp(output.data(), expected.data(), sizeof(float) * frames)) << "block " << block;
    }
}

TEST(FilteredDelayVoiceTest, FilterStateSurvivesClearAndTypeChange)
{
    FilteredDelayVoice voice;
    voice.setParameter(DelayVoice::kVolume, 1.0f);
    voice.setParameter(FilteredDelayVoice::kFilterType, 1.0f);
    voice.setParameter(FilteredDelayVoice::kCutoff, 0.1f);
    // Resonance 1 removes the damping, so the filter keeps ringing from its own state once the
    // impulse has gone.
    voice.setParameter(FilteredDelayVoice::kResonance, 1.0f);
    std::vector<float> input(512, 0.0f), output(512, 0.0f);
    input[0] = 1.0f; // delay 0: the wet signal is the input, into the filter
    voice.process(input.data(), output.data(), 512, 1.0f);
    input[0] = 0.0f;
    // With the line cleared and the input silent, whatever comes out of the next block can only
    // come from the state kept in the filter, here heard through another type.
    voice.clear();
    voice.setParameter(FilteredDelayVoice::kFilterType, 0.5f);
    std::fill(output.begin(), output.end(), 0.0f);
    voice.process(input.data(), output.data(), 512, 1.0f);
    EXPECT_GT(peak(output, 0, 512), 0.01f);
}

// A host's stop and start (clear, then resume) keeps a ringing filter
// ringing, but a state that is no number would keep the voice at NaN for good.
TEST(FilteredDelayVoiceTest, ResumeKeepsAFiniteFilterStateAndDropsOneThatIsNoNumber)
{
    // Builds a voice whose lowpass has no damping, so one impulse leaves a state that lasts into
    // the next block.
    auto ringing = [] {
        auto voice = std::make_unique<FilteredDelayVoice>();
        voice->setParameter(DelayVoice::kVolume, 1.0f);
        voice->setParameter(FilteredDelayVoice::kFilterType, 0.5f);
        voice->setParameter(FilteredDelayVoice::kCutoff, 0.1f);
        voice->setParameter(FilteredDelayVoice::kResonance, 1.0f);
        return voice;
    };
    const std::vector<float> silence(512, 0.0f);
    auto run = [&](FilteredDelayVoice& voice, float first) {
        std::vector<float> input = silence, output = silence;
        input[0] = first; // delay 0: the wet signal is the input, into the filter
        voice.process(input.data(), output.data(), 512, 1.0f);
        return output;
    };

    // Two equal voices that differ only in the call to resume; exact equality shows that it leaves
    // a finite state alone.
    auto resumed = ringing(), untouched = ringing();
    run(*resumed, 1.0f);
    run(*untouched, 1.0f);
    resumed->clear();
    resumed->resume();
    untouched->clear();
    const std::vector<float> rung = run(*resumed, 0.0f);
    EXPECT_EQ(rung, run(*untouched, 0.0f));
    // Rules out that the two outputs are equal merely because both are silent.
    EXPECT_GT(peak(rung, 0, 512), 0.01f);

    for (float bad : {kNaN, std::numeric_limits<float>::infinity()}) {
        auto poisoned = ringing();
        run(*poisoned, bad);
        // clear and resume do different work: clear leaves the filter state as it is, so the NaN
        // is still in there until resume drops it.
        poisoned->clear();
        poisoned->resume();
        // Fed with an ordinary sample, since a NaN left in the state would spread to the output
        // through the feedback inside the filter.
        const std::vector<float> after = run(*poisoned, 0.5f);
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return std::isfinite(x); })) << bad;
    }
}

// Side by side, each filter gives what it gives alone: every type, off and
// driven filters among them, over several blocks, in scalar lanes and in the
// widest vector lanes the processor has.
TEST(StateVariableFilterTest, SideBySideSameAsAlone)
{
    for (StateVariableFilter::Lanes lanes :
         {StateVariableFilter::Lanes::kScalar, StateVariableFilter::widestLanes()}) {
        SCOPED_TRACE(lanes == StateVariableFilter::Lanes::kScalar ? "scalar lanes" : "vector lanes");
        constexpr int kCount = 11;
        std::vector<std::unique_ptr<StateVariableFilter>> together, alone;
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kCount; ++i) {
            // Filter 9 gets a type outside the table, and 0, 5 and 10 get type 0, so four of the
            // eleven pass their buffer unchanged between filters that work. The random values are
            // drawn before the inner loop so that both lists get the same ones.
            const float type = i == 9 ? 2.0f : (float)(i % 5) * 0.25f, cutoff = unit(random), resonance = unit(random);
            for (auto* list : {&together, &alone}) {
                list->push_back(std::make_unique<StateVariableFilter>(44100.0f));
                configure(*list->back(), type, cutoff, resonance);
                // Drive on one highpass and one lowpass mixes driven filters with plain ones in
                // the same call.
                if (i == 3 || i == 7)
                    list->back()->setParameter(StateVariableFilter::kDrive, 0.5f);
            }
        }
        // State carries over from block to block, so a state written back to the wrong filter
        // would show up in the next one at the latest.
        for (int block = 0; block < 6; ++block) {
            const VstInt32 frames = 1 + (VstInt32)(random() % 700);
            std::vector<std::vector<float>> a(kCount, std::vector<float>(frames)), b;
            for (auto& buffer : a)
                for (float& x : buffer)
                    x = unit(random) - 0.5f;
            b = a;
            StateVariableFilter* filters[kCount];
            float* buffers[kCount];
            for (int i = 0; i < kCount; ++i) {
                filters[i] = together[i].get();
                buffers[i] = a[i].data();
                alone[i]->processInPlace(b[i].data(), frames);
            }
            // The vector lanes are held to the same bits as the scalar code, not to a tolerance,
            // so their arithmetic has to round in the same way and order.
            StateVariableFilter::processInPlace(filters, buffers, kCount, frames, lanes);
            for (int i = 0; i < kCount; ++i)
                ASSERT_EQ(0, std::memcmp(a[i].data(), b[i].data(), sizeof(float) * frames)) << block << " " << i;
        }
    }
}

// Ten voices the way the plug-in routes them, some reading what an earlier
// voice wrote in the same block, some in place: the two-phase run with the
// filters side by side gives, sample for sample, what running each voice gives.
TEST(FilteredDelayVoiceTest, PreparedBlocksSameAsProcess)
{
    constexpr int kVoices = 10;
    std::vector<std::unique_ptr<FilteredDelayVoice>> plain, prepared;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int v = 0; v < kVoices; ++v)
        for (auto* list : {&plain, &prepared}) {
            list->push_back(std::make_unique<FilteredDelayVoice>());
            // A long delay before freezeSize fixes a line large enough for the settings that
            // follow.
            list->back()->setDelay(56000);
            list->back()->freezeSize();
        }
    int preparedCount = 0;
    for (int block = 0; block < 60; ++block) {
        // Around the longest piece the prepared path takes, and one long block (in pieces).
        const VstInt32 frames = block == 30 ? 44100 : 1 + (VstInt32)(random() % (FilteredDelayVoice::kPieceFrames + 40));
        for (int v = 0; v < kVoices; ++v) {
            // Delays from bypass through shorter than the block to long ones.
            const float settings[] = {unit(random) < 0.15f ? 0.0f : unit(random) * unit(random) * 0.05f,
                                      unit(random), 1.8f * unit(random) - 0.9f,
                                      unit(random) < 0.2f ? 1.0f : 0.0f, (float)(random() % 5) * 0.25f,
                                      unit(random), unit(random)};
            for (VstInt32 k = 0; k < FilteredDelayVoice::kParameterCount; ++k) {
                plain[v]->setParameter(k, settings[k]);
                prepared[v]->setParameter(k, settings[k]);
            }
        }
        std::vector<float> x(frames), y(frames);
        for (VstInt32 j = 0; j < frames; ++j) {
            x[j] = unit(random) - 0.5f;
            y[j] = unit(random) - 0.5f;
        }
        // Copied before the plain voices run, because they change x and y in place.
        std::vector<float> x2 = x, y2 = y;
        const float samplesPerBeat = 300.0f;
        // Even voices read x, odd ones y; every third writes x, the others y.
        for (int v = 0; v < kVoices; ++v)
            plain[v]->process(v % 2 ? y.data() : x.data(), v % 3 ? y.data() : x.data(), frames, samplesPerBeat);

        bool ready[kVoices];
        FilteredDelayVoice* list[kVoices];
        int count = 0;
        // First phase: no source is handed over yet, since earlier voices have still to write into
        // it. A prepared voice can only use what its delay line already holds.
        for (int v = 0; v < kVoices; ++v)
            if ((ready[v] = prepared[v]->prepareBlock(frames, samplesPerBeat)))
                list[count++] = prepared[v].get();
        preparedCount += count;
        FilteredDelayVoice::filterPrepared(list, count, frames);
        // Last phase, in the same order as the plain run. A voice that was refused runs process at
        // its own turn, because a later voice may read what it writes; finishBlock is called only
        // where prepareBlock returned true.
        for (int v = 0; v < kVoices; ++v) {
            float* source = v % 2 ? y2.data() : x2.data();
            float* destination = v % 3 ? y2.data() : x2.data();
            if (ready[v])
                prepared[v]->finishBlock(source, destination, frames);
            else
                prepared[v]->process(source, destination, frames, samplesPerBeat);
        }
        ASSERT_EQ(0, std::memcmp(x.data(), x2.data(), sizeof(float) * frames)) << "block " << block;
        ASSERT_EQ(0, std::memcmp(y.data(), y2.data(), sizeof(float) * frames)) << "block " << block;
    }
    // Out of 600 voice blocks in all. The two bounds keep the comparison from passing with one of
    // the paths hardly used.
    EXPECT_GT(preparedCount, 150); // most blocks took the prepared path
    EXPECT_LT(preparedCount, 500); // and some did not
}

TEST(FilteredDelayVoiceTest, PrepareTakesOnlyBlocksThatCannotHearThemselves)
{
    struct Row {
        VstInt32 delay;
        float type;
        VstInt32 frames;
        bool taken;
    };
    constexpr VstInt32 kPiece = FilteredDelayVoice::kPieceFrames;
    // With a delay equal to the block length, the last frame reads the sample just before the
    // block, which is already in the line. One less and frame kPiece - 1 would need frame 0 of
    // this very block, which is not there yet. Delay 0, filter type 0, a block longer than a piece
    // and an empty block are refused as well.
    const Row rows[] = {{kPiece, 1.0f, kPiece, true},      {kPiece - 1, 1.0f, kPiece, false},
                        {0, 1.0f, kPiece, false},          {kPiece, 0.0f, kPiece, false},
                        {50000, 0.5f, kPiece, true},       {50000, 0.5f, kPiece + 1, false},
                        {kPiece, 1.0f, 0, false}};
    for (const Row& row : rows) {
        FilteredDelayVoice voice;
        voice.setDelay(row.delay);
        voice.setParameter(FilteredDelayVoice::kFilterType, row.type);
        EXPECT_EQ(voice.prepareBlock(row.frames, 1.0f), row.taken) << row.delay << " " << row.frames;
    }
}
