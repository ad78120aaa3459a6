// VandrelEQ as a host sees it: loaded through its entry function.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Programs.h"
#include "Response.h"
#include "host/loader/PluginHost.h"

using equaliser_test::kProgramNames;
using equaliser_test::kPrograms;

namespace {

// The rate the measurements assume in tests that set none.
constexpr double kRate = 44100.0;

// Uniform samples from -1 to 1. The same seed and length give the same samples, so separate runs
// can be compared for exact equality.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = uniform(generator);
    return v;
}

// Loads the plug-in library afresh for each test and creates one instance from it. Sound is
// checked either against a second instance or against responses computed from the current
// parameters.
class EqualiserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.load(VANDRELEQ_PATH)) << library.error();
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
    }

    // One stereo block through either call; left output then right output.
    static std::vector<float> run(host::HostedPlugin& p, const std::vector<float>& left,
                                  const std::vector<float>& right, bool replacing, float fill = 0.0f)
    {
        // The frame count comes from the left channel, so the right one must be at least as long.
        const VstInt32 n = (VstInt32)left.size();
        // The outputs start at the fill value: the replacing call has to overwrite it, the
        // accumulating call has to add to it. The inputs are copied, so the caller's vectors stay
        // as they were.
        std::vector<float> inL = left, inR = right, outL(n, fill), outR(n, fill);
        float* in[] = {inL.data(), inR.data()};
        float* out[] = {outL.data(), outR.data()};
        if (replacing)
            p.processReplacing(in, out, n);
        else
            p.processAccumulating(in, out, n);
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    }

    // Feeds the impulse to both channels and keeps the left output, which run() puts first. The
    // filters should be at rest beforehand, or the tail of earlier audio is mixed into the
    // response.
    std::vector<float> impulseResponse(size_t n)
    {
        std::vector<float> impulse(n, 0.0f);
        impulse[0] = 1.0f;
        std::vector<float> out = run(plugin, impulse, impulse, true);
        out.resize(n);
        return out;
    }

    // What the current parameters should sound like, band by band from the cookbook.
    std::vector<response::Coefficients> expectedChain(double rate)
    {
        // In the order of the bands, whose parameters lie four apart: gain, frequency, Q, switch.
        // Bands switched off add nothing, so the chain is empty when all are off.
        const response::Kind kinds[] = {response::kLowShelfBand, response::kPeakBand, response::kHighShelfBand};
        std::vector<response::Coefficients> chain;
        for (int band = 0; band < 3; ++band)
            if (plugin.getParameter(4 * band + 3) > 0.5f)
                chain.push_back(response::cookbook(kinds[band], plugin.getParameter(4 * band + 1),
                                                   plugin.getParameter(4 * band + 2),
                                                   plugin.getParameter(4 * band), rate));
        return chain;
    }

    // The buffer is filled beforehand, so a call that writes nothing returns "untouched". The
    // plug-in's return value is handed out when the caller asks for it.
    std::string programNameIndexed(VstInt32 index, VstIntPtr* answer = nullptr)
    {
        char text[64] = "untouched";
        VstIntPtr a = plugin.dispatch(effGetProgramNameIndexed, index, 0, text);
        if (answer)
            *answer = a;
        return text;
    }

    // Declared before the plug-in so that it is destroyed after it: the instance needs the
    // library's code until it is gone.
    host::PluginLibrary library;
    host::HostedPlugin plugin;
};

} // namespace

// Spaces and spelling are compared exactly. A null entry marks a band switch, which is tested
// below with the indices outside the table.
TEST_F(EqualiserTest, NamesAndLabelsAsStored)
{
    const char* names[] = {" Low ", " Low Freq ", " Low Q ", nullptr, " Mid ", " Mid Freq ", " Miq Q ", nullptr,
                           " High ", " High Freq ", " High Q ", nullptr};
    const char* labels[] = {" dB ", " Hz ", " ", nullptr, " dB ", " Hz ", " ", nullptr,
                            " dB ", " Hz ", " ", nullptr};
    for (int i = 0; i < 12; ++i) {
        if (!names[i])
            continue;
        EXPECT_EQ(plugin.parameterName(i), names[i]);
        EXPECT_EQ(plugin.parameterLabel(i), labels[i]);
    }
    // The switches and indices outside the table leave the host's buffer alone.
    for (VstInt32 index : {3, 7, 11, -1, 12, 1000}) {
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            // A fresh buffer for every call, so a write by one opcode cannot hide behind another.
            char untouched[32] = "keep";
            plugin.dispatch(opcode, index, 0, untouched);
            EXPECT_STREQ(untouched, "keep") << "opcode " << opcode << " index " << index;
        }
    }
}

// Each text is eight characters long, sign and point included, so the number of decimals shrinks
// as the value grows. Gain 0.3 gives 48 * (0.3 - 0.5) = -9.6, shown as -9.60000; frequency 0.5 on
// the low band gives 33 + 297 * 0.25 = 107.25.
TEST_F(EqualiserTest, DisplayTextsInUnits)
{
    struct Case {
        VstInt32 index;
        float value;
        const char* text;
    } cases[] = {
        {1, 0.5f, "107.2500"}, {0, 0.5f, "0.000000"}, {2, 0.5f, "0.650000"}, {0, 0.0f, "-24.0000"},
        {4, 1.0f, "24.00000"}, {1, 1.0f, "330.0000"}, {5, 1.0f, "8200.000"}, {5, 0.0f, "270.0000"},
        {9, 0.0f, "3300.000"}, {9, 1.0f, "15000.00"}, {6, 0.0f, "0.300000"}, {10, 1.0f, "1.000000"},
        {8, 0.3f, "-9.60000"},
    };
    for (const Case& c : cases) {
        plugin.setParameter(c.index, c.value);
        EXPECT_EQ(plugin.parameterDisplay(c.index), c.text) << c.index << " at " << c.value;
    }
}

TEST_F(EqualiserTest, ProgramsAndTheirNames)
{
    for (int p = 0; p < 5; ++p) {
        VstIntPtr answer = 0;
        EXPECT_EQ(programNameIndexed(p, &answer), kProgramNames[p]);
        EXPECT_EQ(answer, 1);
        plugin.setProgram(p);
        EXPECT_EQ(plugin.programName(), kProgramNames[p]);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(plugin.getParameter(i), kPrograms[p][i]) << "program " << p << " parameter " << i;
    }
    // An index outside the five programs answers 0 and leaves the buffer as it was.
    for (VstInt32 outside : {5, -1, 99}) {
        VstIntPtr answer = 1;
        EXPECT_EQ(programNameIndexed(outside, &answer), "untouched");
        EXPECT_EQ(answer, 0);
    }

    // Edits stay with their program.
    plugin.setProgram(1);
    // Program 2 must still hold its own 0.5 after this edit, and program 1 must give back 0.3 when
    // selected again.
    plugin.setParameter(0, 0.3f);
    plugin.setProgram(2);
    EXPECT_EQ(plugin.getParameter(0), 0.5f);
    plugin.setProgram(1);
    EXPECT_EQ(plugin.getParameter(0), 0.3f);
    EXPECT_EQ(plugin.parameterDisplay(0), "-9.60000");

    // Names are cut to 23 characters. Program 1 is current here, so the indexed query must show
    // the same shortened name.
    std::string longName(300, 'q');
    plugin.dispatch(effSetProgramName, 0, 0, longName.data());
    EXPECT_EQ(plugin.programName(), std::string(23, 'q'));
    EXPECT_EQ(programNameIndexed(1), std::string(23, 'q'));
}

// Copies the current program into the one named by the index without switching to it. A target
// outside the range answers 0, and the neighbouring program keeps its name.
TEST_F(EqualiserTest, CopyProgramCopiesValuesAndName)
{
    plugin.setProgram(4);
    EXPECT_EQ(plugin.dispatch(effCopyProgram, 2), 1);
    EXPECT_EQ(plugin.program(), 4);
    EXPECT_EQ(programNameIndexed(2), "Plastik Speakers");
    for (VstInt32 outside : {5, -1})
        EXPECT_EQ(plugin.dispatch(effCopyProgram, outside), 0);
    EXPECT_EQ(programNameIndexed(3), "Telephone Vox");

    // Rendered straight after the copy, with the filters still at rest since setProgram(4), to be
    // matched below by the copy in program 2.
    const std::vector<float> in = noise(2048, 11);
    const std::vector<float> asFour = run(plugin, in, in, true);
    plugin.setProgram(2);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(plugin.getParameter(i), kPrograms[4][i]) << i;
    // The same program switched to gives the same sound from reset filters.
    EXPECT_EQ(run(plugin, in, in, true), asFour);
}

// Relies on the program a new instance starts with. With nothing to filter, the samples must come
// back bit for bit; the fill of 7 would show any sample that was not overwritten.
TEST_F(EqualiserTest, FlatPassesAudioUnchanged)
{
    const std::vector<float> left = noise(1000, 1), right = noise(1000, 2);
    std::vector<float> both = left;
    both.insert(both.end(), right.begin(), right.end());
    EXPECT_EQ(run(plugin, left, right, true, 7.0f), both);
    std::vector<float> added = run(plugin, left, right, false, 0.25f);
    for (size_t i = 0; i < both.size(); ++i)
        ASSERT_EQ(added[i], both[i] + 0.25f) << i;
}

TEST_F(EqualiserTest, TelephoneVoxCutsLowsAndHighsAndLiftsTheMids)
{
    plugin.setProgram(3);
    // 32768 samples, about 0.74 seconds, leave the low shelf's slow tail time to die away before
    // the response is measured.
    const std::vector<float> h = impulseResponse(1 << 15);
    const std::vector<response::Coefficients> chain = expectedChain(kRate);
    ASSERT_EQ(chain.size(), 3u);
    for (double hz : {20.0, 60.0, 107.0, 300.0, 1000.0, 2250.0, 4000.0, 6225.0, 10000.0, 18000.0})
        EXPECT_NEAR(response::measuredDb(h, hz, kRate), response::magnitudeDb(chain, hz, kRate), 0.03) << hz;

    // Near both ends of the spectrum one shelf alone decides the level: a gain of 0 is 48 * (0 -
    // 0.5) = -24 dB.
    EXPECT_NEAR(response::measuredDb(h, 15.0, kRate), -24.0, 0.5);
    EXPECT_NEAR(response::measuredDb(h, 20000.0, kRate), -24.0, 0.5);
    double peak = -100.0;
    // Steps of one per cent from 500 to 5000 Hz, fine enough to find the peak within the
    // tolerance.
    for (double hz = 500.0; hz < 5000.0; hz *= 1.01)
        peak = std::max(peak, response::measuredDb(h, hz, kRate));
    EXPECT_NEAR(peak, 22.6, 0.3);
}

// The coefficients must be designed again at each new rate; if they were kept, the 200 Hz corner
// would move in proportion to the rate.
TEST_F(EqualiserTest, CornersStayInHertzAcrossSampleRates)
{
    plugin.setProgram(1); // low shelf +19.2 dB at 200 Hz
    for (float rate : {96000.0f, 22050.0f, 44100.0f}) {
        plugin.setSampleRate(rate);
        // Twice the length used at 44100 Hz, since the same decay takes more samples at 96000 Hz.
        const std::vector<float> h = impulseResponse(1 << 16);
        const std::vector<response::Coefficients> chain = expectedChain(rate);
        for (double hz : {30.0, 100.0, 200.0, 400.0, 1000.0, 5000.0})
            EXPECT_NEAR(response::measuredDb(h, hz, rate), response::magnitudeDb(chain, hz, rate), 0.03)
                << hz << " Hz at " << rate;
    }
}

// Both instances hold the same program and differ only in what their filters have heard, so equal
// output proves equal filter state.
TEST_F(EqualiserTest, SwitchingABandOnAgainRestartsIt)
{
    plugin.setProgram(1); // only the low band on
    host::HostedPlugin fresh;
    ASSERT_TRUE(fresh.create(library));
    fresh.setProgram(1);

    const std::vector<float> loud = noise(4096, 3), probe = noise(512, 4);
    run(plugin, loud, loud, true);
    EXPECT_NE(run(plugin, probe, probe, true), run(fresh, probe, probe, true)); // the state carries on

    run(plugin, loud, loud, true);
    // The comparison above ran audio through this instance too; selecting the program again puts
    // its filters back to zero.
    fresh.setProgram(1);
    plugin.setParameter(3, 1.0f); // already on: both low filters start again from zero
    EXPECT_EQ(run(plugin, probe, probe, true), run(fresh, probe, probe, true));
}

// No suspend or resume would ever clear a filter, so a single bad sample must
// not silence the rest of the session: the block after it sounds as from a fresh start.
TEST_F(EqualiserTest, AfterANonFiniteSampleTheNextBlockIsCleanAgain)
{
    for (bool replacing : {true, false}) {
        // Names the call in failure messages, as both passes run the same assertions.
        SCOPED_TRACE(replacing ? "replacing" : "accumulating");
        host::HostedPlugin fresh;
        ASSERT_TRUE(fresh.create(library));
        // On the second pass this also clears what the first left in the filters, to match the new
        // instance.
        plugin.setProgram(4); // every band on
        fresh.setProgram(4);
        run(plugin, noise(512, 1), noise(512, 2), replacing);
        std::vector<float> left = noise(512, 3), right = noise(512, 4);
        // A different kind of bad sample in each channel, both in mid-block, so good samples
        // follow them. The output of this block itself is not checked.
        left[100] = NAN;
        right[200] = INFINITY;
        run(plugin, left, right, replacing);

        const std::vector<float> probeL = noise(512, 5), probeR = noise(512, 6);
        const std::vector<float> out = run(plugin, probeL, probeR, replacing);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        // Being finite is not enough: exact equality shows that nothing of the earlier audio
        // remains in either channel.
        EXPECT_EQ(out, run(fresh, probeL, probeR, replacing));
    }
}

// A second instance supplies the expected samples through the replacing call. Filter state carries
// over from one block to the next, so both instances must get the same blocks in the same order.
TEST_F(EqualiserTest, AccumulatingBeforeAndBeyondTheBlockSize)
{
    host::HostedPlugin replacing;
    ASSERT_TRUE(replacing.create(library));
    plugin.setProgram(4);
    replacing.setProgram(4);
    // No block size yet, then one smaller than the blocks that follow.
    for (int n : {3000, 1000}) {
        const std::vector<float> left = noise(n, n), right = noise(n, n + 1);
        const std::vector<float> expected = run(replacing, left, right, true);
        const std::vector<float> added = run(plugin, left, right, false, 0.5f);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(added[i], 0.5f + expected[i]) << n << " frames, sample " << i;
        // Takes effect for the second pass, whose 1000 frames are far more than the 64 announced;
        // the first pass ran 3000 frames with no size announced.
        plugin.setBlockSize(64);
    }
}

// Values above 1 or below 0 are held to the nearer end, and NaN never reaches the filter design.
TEST_F(EqualiserTest, HostValuesOutsideTheRangeAreHeldToIt)
{
    plugin.setProgram(3);
    plugin.setParameter(1, NAN);
    // Also what this program stores here, as the loop below confirms, so NaN leaves the parameter
    // at its value.
    EXPECT_EQ(plugin.getParameter(1), 0.5f);
    plugin.setParameter(0, 5.0f);
    EXPECT_EQ(plugin.getParameter(0), 1.0f);
    plugin.setParameter(6, -3.0f);
    EXPECT_EQ(plugin.getParameter(6), 0.0f);
    // Index 14 is the tag of the editor's scale switch, yet to the host it is no parameter: writes
    // are dropped and reads give 0.
    for (VstInt32 outside : {-1, 12, 14, 1000}) {
        plugin.setParameter(outside, 0.25f);
        EXPECT_EQ(plugin.getParameter(outside), 0.0f);
    }
    // Checks all twelve, so a write to an outside index cannot have landed on a neighbour.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(plugin.getParameter(i), i == 0 ? 1.0f : i == 6 ? 0.0f : kPrograms[3][i]) << i;
    for (float v : run(plugin, noise(4096, 5), noise(4096, 6), true))
        ASSERT_TRUE(std::isfinite(v));
}

// Stands apart from the fixture because it loads a different library. Both instances must come
// from the same load, as the flag under test outlives the first failed creation.
TEST(EqualiserEntry, AnEditorOutOfMemoryFailsThisAndEveryLaterInstance)
{
    host::PluginLibrary library;
    ASSERT_TRUE(library.load(VANDRELEQFAILINGEDITOR_PATH)) << library.error();
    host::HostedPlugin first, second;
    EXPECT_FALSE(first.create(library));  // the editor could not be made
    EXPECT_FALSE(second.create(library)); // it would be "no editor" now, but the flag stays
}
