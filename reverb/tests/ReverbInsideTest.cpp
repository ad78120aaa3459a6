// The reverb plug-in from the editor's side: parameters found by identifier,
// their value texts, and changes that do not come through the host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reverb/ReverbPlugin.h"

namespace {

std::string text(const EffectParameter& parameter)
{
    TextString out;
    parameter.formatValue(out);
    return out.text();
}

struct PluginDeleter {
    void operator()(ReverbPlugin* p) const { delete p; }
};

// Long enough for the reverb's wet signal, and not just the dry path, to reach the output.
constexpr int kFrames = 3000;

struct Block {
    std::vector<float> inL, inR, outL, outR;
    // The fixed seed gives every Block the same input, so two soundOf() results can be compared.
    // Right is left times -0.5, so the sum that feeds the network is half of left and not silence.
    Block() : inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames)
    {
        uint32_t seed = 21;
        for (int i = 0; i < kFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            inL[i] = (float)(seed >> 8) / 8388608.0f - 1.0f;
            inR[i] = -0.5f * inL[i];
        }
    }
    // Left then right in one vector, so that a single == covers both channels.
    std::vector<float> output() const
    {
        std::vector<float> both = outL;
        both.insert(both.end(), outR.begin(), outR.end());
        return both;
    }
};

// Renders from the effect's current state and leaves its tail behind, so a second call on the same
// effect can give a different result.
std::vector<float> soundOf(AudioEffect& effect)
{
    Block b;
    float* ins[] = {b.inL.data(), b.inR.data()};
    float* outs[] = {b.outL.data(), b.outR.data()};
    effect.processReplacing(ins, outs, kFrames);
    return b.output();
}

std::vector<float> soundOf(ReverbEngine& engine)
{
    Block b;
    engine.renderReplacing(b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), kFrames, 1);
    return b.output();
}

} // namespace

TEST(ReverbInside, IdentifiersNameTheHostParameters)
{
    std::unique_ptr<ReverbPlugin, PluginDeleter> plugin(new ReverbPlugin);
    // In the order of the host indices: entry i must name the parameter behind hostParameter(i).
    const char* identifiers[ReverbPlugin::kNumParams] = {"freeze", "roomSize", "damp", "width", "wet", "dry"};
    for (VstInt32 i = 0; i < ReverbPlugin::kNumParams; ++i) {
        ASSERT_NE(plugin->hostParameter(i), nullptr);
        EXPECT_EQ(plugin->findParameter(identifiers[i]), plugin->hostParameter(i)->parameter()) << identifiers[i];
    }
    // Lookup is case-sensitive, and a name that matches nothing gives null.
    EXPECT_EQ(plugin->findParameter("RoomSize"), nullptr);
    EXPECT_NE(plugin->getEditor(), nullptr);
    EXPECT_EQ(plugin->getAeffect()->flags & effFlagsHasEditor, effFlagsHasEditor);
}

TEST(ReverbInside, ValueTextsForTheEditor)
{
    std::unique_ptr<ReverbPlugin, PluginDeleter> plugin(new ReverbPlugin);
    // A fresh plug-in is in "Default".
    const struct {
        const char* identifier;
        const char* inDefault;
    } cases[] = {
        {"roomSize", "50.000"}, {"damp", "50.000"}, {"width", "100.000"},
        {"freeze", "0.000"},    {"dry", "0.000"},   {"wet", "0.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(*plugin->findParameter(c.identifier)), c.inDefault) << c.identifier;
    // Levels are set as a linear gain and shown in decibels: 20 * log10(2) = 6.021, and a gain of
    // 1 shows as 0.000.
    plugin->findParameter("wet")->setValue(2.0f);
    EXPECT_EQ(text(*plugin->findParameter("wet")), "6.021");
}

TEST(ReverbInside, AControlChangeReachesTheEngineAndTheProgram)
{
    std::unique_ptr<ReverbPlugin, PluginDeleter> plugin(new ReverbPlugin);
    // A program other than 0, so that the check on program 0 below can tell a change to the
    // current program from a change to them all.
    plugin->setProgram(2);
    // As an editor control does: the parameter directly, in units.
    plugin->findParameter("roomSize")->setValue(75.0f);
    plugin->findParameter("dry")->setValue(0.0f);

    // 75 units are 0.75 on the host's scale.
    EXPECT_EQ(plugin->getParameter(ReverbPlugin::kRoomSize), 0.75f);
    EXPECT_EQ(plugin->currentProgram()->value(ReverbPlugin::kRoomSize), 0.75f);
    EXPECT_EQ(plugin->currentProgram()->value(ReverbPlugin::kDryLevel), 0.0f);
    EXPECT_EQ(plugin->program(0)->value(ReverbPlugin::kRoomSize), 0.5f) << "other programs keep theirs";

    // It sounds like an engine given the values the host now reads.
    auto engine = std::make_unique<ReverbEngine>();
    // Must follow the host indices, as the loop below pairs setter n with getParameter(n).
    void (ReverbEngine::*const setters[ReverbPlugin::kNumParams])(float) = {
        &ReverbEngine::setFreezeMode, &ReverbEngine::setRoomSize, &ReverbEngine::setDamping,
        &ReverbEngine::setWidth,      &ReverbEngine::setWet,      &ReverbEngine::setDry};
    VstInt32 index = 0;
    for (auto setter : setters)
        ((*engine).*setter)(plugin->getParameter(index++));
    // Neither side has rendered before, so both networks start empty and equal settings must give
    // equal samples.
    EXPECT_TRUE(soundOf(*plugin) == soundOf(*engine));
}
