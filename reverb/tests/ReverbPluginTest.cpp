// The reverb as a host sees it: loaded through its entry function. Its sound is
// checked against an engine driven directly with the values the host reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/loader/PluginHost.h"
#include "reverb/ReverbEngine.h"

namespace {

// Sizes the value arrays here and bounds the loops over parameters; engineFor feeds the same six
// indices to the engine.
constexpr VstInt32 kParams = 6;
constexpr size_t kFrames = 4000; // past the longest comb line, so the tail is heard

// Both channels get the same length from the constructor. The comparison relies on that, since it
// checks only the left sizes before it reads the right channel.
struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t n = 0, float fill = 0.0f) : left(n, fill), right(n, fill) {}
    // Compares bits, not numbers: 0.0 and -0.0 count as different, and there is no tolerance. A
    // test that passes therefore shows the same arithmetic in the same order, not merely a similar
    // sound.
    bool operator==(const Stereo& o) const
    {
        return left.size() == o.left.size() &&
               std::memcmp(left.data(), o.left.data(), left.size() * sizeof(float)) == 0 &&
               std::memcmp(right.data(), o.right.data(), right.size() * sizeof(float)) == 0;
    }
};

// Repeatable noise from a linear congruential generator that relies on unsigned wraparound. The
// same seed gives the same signal, and different seeds let a test tell two signals apart.
Stereo noise(size_t n, uint32_t seed = 1)
{
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. 0 becomes -1.0 and 16777215
        // becomes just under 1.0, so samples stay in [-1, 1).
        s.left[i] = (float)(seed >> 8) / 8388608.0f - 1.0f;
        seed = seed * 1664525u + 1013904223u;
        s.right[i] = (float)(seed >> 8) / 8388608.0f - 1.0f;
    }
    return s;
}

// An engine set to what the host reads back, in parameter order.
std::unique_ptr<ReverbEngine> engineFor(const float (&values)[kParams])
{
    // Takes normalized values, 0 to 1, in the host's index order; a swapped pair here would make
    // the sound comparisons fail. The array reference makes the compiler refuse an array of
    // another length.
    auto engine = std::make_unique<ReverbEngine>();
    engine->setFreezeMode(values[0]);
    engine->setRoomSize(values[1]);
    engine->setDamping(values[2]);
    engine->setWidth(values[3]);
    engine->setWet(values[4]);
    engine->setDry(values[5]);
    return engine;
}

// Renders one block and advances the engine's state, so a second call hears the tail of the first.
// With onto, the output starts from a copy of that signal, which the accumulating mode adds to.
Stereo renderEngine(ReverbEngine& engine, const Stereo& in, const Stereo* onto = nullptr, bool accumulate = false)
{
    Stereo out = onto ? *onto : Stereo(in.left.size());
    const int32_t n = (int32_t)in.left.size();
    if (accumulate)
        engine.renderAccumulating(in.left.data(), in.right.data(), out.left.data(), out.right.data(), n, 1);
    else
        engine.renderReplacing(in.left.data(), in.right.data(), out.left.data(), out.right.data(), n, 1);
    return out;
}

// The same for a hosted plug-in. The input is copied because the host interface takes writable
// pointers, and the caller's signal must stay intact for later comparisons.
Stereo run(host::HostedPlugin& plugin, const Stereo& in, bool replacing = true, const Stereo* onto = nullptr)
{
    Stereo input = in;
    Stereo out = onto ? *onto : Stereo(in.left.size());
    float* ins[] = {input.left.data(), input.right.data()};
    float* outs[] = {out.left.data(), out.right.data()};
    if (replacing)
        plugin.processReplacing(ins, outs, (VstInt32)in.left.size());
    else
        plugin.processAccumulating(ins, outs, (VstInt32)in.left.size());
    return out;
}

void readParameters(host::HostedPlugin& plugin, float (&values)[kParams])
{
    for (VstInt32 i = 0; i < kParams; ++i)
        values[i] = plugin.getParameter(i);
}

// The plug-in sounds exactly like a fresh engine set to the values the host
// reads back. Only for an instance that has processed nothing yet: a stop
// clears the lines but keeps their positions.
void expectSoundOfItsParameters(host::HostedPlugin& plugin, const char* what)
{
    // The expected engine is built from the values read back, not from those a test sent. Any
    // rounding or clamping on the way in is then on both sides, and the bit comparison can hold.
    float values[kParams];
    readParameters(plugin, values);
    auto engine = engineFor(values);
    const Stereo in = noise(kFrames, 11);
    EXPECT_TRUE(run(plugin, in) == renderEngine(*engine, in)) << what;
}

class ReverbPluginTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs with a
    // plug-in that failed to load.
    void SetUp() override
    {
        ASSERT_TRUE(library.load(REVERB_PATH)) << library.error();
        ASSERT_TRUE(plugin.create(library)) << plugin.error();
    }

    Stereo run(const Stereo& in, bool replacing = true, const Stereo* onto = nullptr)
    {
        // The leading :: is needed: inside the class the plain name finds this member, not the
        // free function.
        return ::run(plugin, in, replacing, onto);
    }

    // Declared before the plug-in on purpose: members are destroyed in reverse order, so the
    // plug-in goes before the library it was created from.
    host::PluginLibrary library;
    host::HostedPlugin plugin;
};

} // namespace

// Names, counts, flags and the first program's name: host/stress/FirstContactTest.cpp.
TEST_F(ReverbPluginTest, FreshInstanceShowsAndPlaysTheDefaultProgram)
{
    const char* names[kParams] = {"Freeze", "Room size", "Damping", "Width", "Wet level", "Dry level"};
    const char* labels[kParams] = {"mode", "size", "%", "%", "db", "db"};
    // The program "Default" from the start, in what the host reads as in what it hears.
    const float values[kParams] = {0.0f, 0.5f, 0.5f, 1.0f, 1.0f / 3.0f, 1.0f / 2.0f};
    // Displays are in units, not normalized: room size 0.5 reads 50, and wet 1/3 of a range of 3
    // and dry 1/2 of a range of 2 both read 1.
    const char* displays[kParams] = {"0.000000", "50.000000", "50.000000", "100.000000", "1.000000", "1.000000"};
    for (VstInt32 i = 0; i < kParams; ++i) {
        EXPECT_EQ(plugin.parameterName(i), names[i]);
        EXPECT_EQ(plugin.parameterLabel(i), labels[i]);
        EXPECT_EQ(plugin.getParameter(i), values[i]) << i;
        EXPECT_EQ(plugin.parameterDisplay(i), displays[i]) << i;
    }

    // No setter is called on this engine and no program is chosen in the plug-in, so this also
    // ties the engine's own defaults to the default program.
    ReverbEngine fresh;
    const Stereo in = noise(kFrames, 3);
    EXPECT_TRUE(run(in) == renderEngine(fresh, in));
}

TEST_F(ReverbPluginTest, ProgramsReachTheEngine)
{
    const struct {
        const char* name;
        float values[kParams];
    } programs[] = {
        {"Default", {0, 0.5f, 0.5f, 1.0f, 1.0f / 3.0f, 0.5f}},
        {"Small Room", {0, 0.3f, 0.38f, 0.3f, 1.0f / 3.0f, 0.5f}},
        {"Medium Room", {0, 0.36f, 0.35f, 0.4f, 1.0f / 3.0f, 0.5f}},
        {"Large Room", {0, 0.4f, 0.4f, 0.5f, 1.0f / 3.0f, 0.5f}},
        {"Hall", {0, 1.0f, 1.0f, 1.0f, 1.0f / 3.0f, 0.5f}},
    };
    for (VstInt32 p = 0; p < 5; ++p) {
        // Each program gets its own instance, because expectSoundOfItsParameters needs one that
        // has not processed anything; a tail from the previous program would spoil the comparison.
        host::HostedPlugin fresh;
        ASSERT_TRUE(fresh.create(library));
        fresh.setProgram(p);
        EXPECT_EQ(fresh.programName(), programs[p].name);
        float values[kParams];
        readParameters(fresh, values);
        for (VstInt32 i = 0; i < kParams; ++i)
            EXPECT_FLOAT_EQ(values[i], programs[p].values[i]) << programs[p].name << " parameter " << i;
        expectSoundOfItsParameters(fresh, programs[p].name);
    }

    // The host's texts are the values in units.
    plugin.setProgram(0);
    const char* displays[kParams] = {"0.000000", "50.000000", "50.000000", "100.000000", "1.000000", "1.000000"};
    for (VstInt32 i = 0; i < kParams; ++i)
        EXPECT_EQ(plugin.parameterDisplay(i), displays[i]);
    // Exact equality here, where the loop above allows a few units in the last place: 1/3 must
    // come back from the program as the very same float.
    EXPECT_EQ(plugin.getParameter(4), 1.0f / 3.0f);
    EXPECT_EQ(plugin.getParameter(5), 0.5f);

    // What the programs mean to the network.
    float hall[kParams];
    std::memcpy(hall, programs[4].values, sizeof hall);
    const ReverbEngine::Settings h = engineFor(hall)->settings();
    // Room size maps to value * 0.28 + 0.7 and damping to value * 0.4. Hall has 1.0 for both,
    // giving 0.98 and 0.4; Small Room below gives 0.784 and 0.152.
    EXPECT_FLOAT_EQ(h.roomSize, 0.98f);
    EXPECT_FLOAT_EQ(h.damping, 0.4f);
    EXPECT_EQ(h.width, 1.0f);
    // Full width leaves no wet signal crossing to the other channel, hence an exact 0.
    EXPECT_EQ(h.wetCross, 0.0f);
    float small[kParams];
    std::memcpy(small, programs[1].values, sizeof small);
    const ReverbEngine::Settings s = engineFor(small)->settings();
    EXPECT_FLOAT_EQ(s.roomSize, 0.3f * 0.28f + 0.7f);
    EXPECT_FLOAT_EQ(s.damping, 0.38f * 0.4f);
    EXPECT_FLOAT_EQ(s.width, 0.3f);
}

TEST_F(ReverbPluginTest, HostValuesAreClampedBeforeTheyReachTheEngine)
{
    const struct {
        VstInt32 index;
        float sent;
        float held;
    } cases[] = {
        {1, 1.5f, 1.0f},   // room size beyond its maximum: 0.98, not an exploding 1.12
        {4, 2.0f, 1.0f},   // wet level at most 3
        {2, -0.5f, 0.0f},  // damping at least 0
        {3, std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {5, 0.25f, 0.25f},
    };
    plugin.setProgram(0);
    // The cases touch different parameters of one instance, so all five held values are in force
    // together for the sound check after the loop.
    for (const auto& c : cases) {
        plugin.setParameter(c.index, c.sent);
        // A NaN that slipped through would fail here too, since it is unequal to everything,
        // itself included.
        EXPECT_EQ(plugin.getParameter(c.index), c.held) << "parameter " << c.index;
    }
    expectSoundOfItsParameters(plugin, "after clamped values");

    // The current program keeps the edits.
    plugin.setProgram(1);
    // Leaving program 0 and coming back makes the plug-in load its stored values, so edits that
    // lived only in the engine would be lost here.
    plugin.setProgram(0);
    for (const auto& c : cases)
        EXPECT_EQ(plugin.getParameter(c.index), c.held) << "parameter " << c.index << " as stored";
}

TEST_F(ReverbPluginTest, FreezeSurvivesStopAndStart)
{
    // Two instances with one history; the second is never stopped and hears only silence.
    host::HostedPlugin twin;
    ASSERT_TRUE(twin.create(library));
    const Stereo burst = noise(kFrames, 5);
    for (host::HostedPlugin* p : {&plugin, &twin}) {
        p->setProgram(0);
        // With the dry path at zero, the output holds only what the network produces, so new input
        // can be heard only if it enters the reverb.
        p->setParameter(5, 0.0f); // wet only
        p->resume();
        float* ins[] = {const_cast<float*>(burst.left.data()), const_cast<float*>(burst.right.data())};
        Stereo out(kFrames);
        float* outs[] = {out.left.data(), out.right.data()};
        p->processReplacing(ins, outs, (VstInt32)kFrames);
        // Freeze is a switch on a normalized value: 0.5 turns it on, while the 0.49 used below
        // turns it off.
        p->setParameter(0, 0.5f);
    }
    const auto runTwin = [&twin](size_t n) {
        Stereo in(n), out(n);
        float* ins[] = {in.left.data(), in.right.data()};
        float* outs[] = {out.left.data(), out.right.data()};
        twin.processReplacing(ins, outs, (VstInt32)n);
        return out;
    };

    plugin.suspend();
    plugin.resume();
    // This instance gets noise while the twin gets silence. Equal output proves two things at
    // once: the stop did not change the lines, and frozen lines take no input.
    const Stereo frozen = run(noise(3000, 6)); // input does not enter either
    EXPECT_TRUE(frozen == runTwin(3000));
    // Two silent outputs would also be equal, so this makes sure there was something to preserve.
    EXPECT_FALSE(frozen == Stereo(3000)) << "the tail is still there";

    // Released, a stop or a start alone clears the network at once.
    plugin.setParameter(0, 0.49f);
    for (void (host::HostedPlugin::*clear)() : {&host::HostedPlugin::suspend, &host::HostedPlugin::resume}) {
        // Refills the lines in each round, so each of the two calls has a tail of its own to
        // clear.
        run(burst);
        (plugin.*clear)();
        EXPECT_TRUE(run(Stereo(1000)) == Stereo(1000));
    }
}

TEST_F(ReverbPluginTest, ProcessAddsProcessReplacingOverwrites)
{
    // A second instance with the same history is needed, because processing the block twice in one
    // instance would add the first pass's tail to the second.
    host::HostedPlugin twin;
    ASSERT_TRUE(twin.create(library));
    const Stereo in = noise(kFrames, 8);
    const Stereo held = noise(kFrames, 9);

    // The output buffer starts out holding other noise, so a replacing path that added to it would
    // not match the sum checked below.
    const Stereo replaced = run(in, true, &held);
    Stereo input = in;
    Stereo added = held;
    float* ins[] = {input.left.data(), input.right.data()};
    float* outs[] = {added.left.data(), added.right.data()};
    twin.processAccumulating(ins, outs, (VstInt32)kFrames);

    Stereo wanted = held;
    // One float addition per sample, as the accumulating path must do it: adding the wet and dry
    // parts separately could round differently and break the bit comparison.
    for (size_t i = 0; i < kFrames; ++i)
        wanted.left[i] += replaced.left[i], wanted.right[i] += replaced.right[i];
    EXPECT_TRUE(added == wanted);
    EXPECT_FALSE(replaced == held);
}

TEST_F(ReverbPluginTest, HostTextsSetValuesInUnits)
{
    plugin.setProgram(0);
    const struct {
        VstInt32 index;
        const char* text;
        float normalized;
    } cases[] = {
        {1, "75", 0.75f},
        {1, "250", 1.0f},   // clamped to 100
        {4, "1.5", 0.5f},   // wet level in linear gain
        {2, "abc", 0.5f},   // not a number: unchanged
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // The answer is 1 even for "abc": the parameter does take text, although this one leaves
        // the value at 0.5.
        EXPECT_EQ(plugin.dispatch(effString2Parameter, c.index, 0, text.data()), 1);
        EXPECT_FLOAT_EQ(plugin.getParameter(c.index), c.normalized) << c.text;
    }
    expectSoundOfItsParameters(plugin, "after texts");

    // The listeners recorded the values in the current program.
    plugin.setProgram(4);
    plugin.setProgram(0);
    // Room size was set twice; the clamped 250 came last, so 1.0 is stored and not 0.75.
    EXPECT_FLOAT_EQ(plugin.getParameter(1), 1.0f);
    EXPECT_FLOAT_EQ(plugin.getParameter(4), 0.5f);
    EXPECT_FLOAT_EQ(plugin.getParameter(2), 0.5f);
}

TEST_F(ReverbPluginTest, MissingChannelBuffersAreIgnored)
{
    plugin.setProgram(0);
    Stereo in = noise(64, 2), out(64, 0.25f);
    for (int missing = 0; missing < 4; ++missing) {
        // Rebuilt in each pass so that just one pointer is missing: passes 0 and 1 drop an input,
        // 2 and 3 an output.
        float* ins[] = {in.left.data(), in.right.data()};
        float* outs[] = {out.left.data(), out.right.data()};
        (missing < 2 ? ins : outs)[missing % 2] = nullptr;
        plugin.processReplacing(ins, outs, 64);
        plugin.processAccumulating(ins, outs, 64);
    }
    // The 0.25 fill must survive in both channels: a block with one missing buffer is skipped
    // whole, not processed for the channels that are there.
    EXPECT_TRUE(out == Stereo(64, 0.25f));
}
