// What a host cannot see of Polytap: the program dump on the debugger output
// and the behaviour when memory runs out. The plug-in class is linked directly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "polytap/DebugOutput.h"
#include "polytap/PolytapPlugin.h"
#include "polytap/PolytapPrograms.h"

namespace {

// Large array allocations fail while this is set, as they would on a host out of memory.
std::atomic<bool> refuseLargeAllocations{false};
constexpr size_t kLarge = 32 * 1024; // the smallest such buffer, the routing places, is 45 KiB

} // namespace

// Replaces only the array form of new that reports failure by null. Vectors, strings and the
// plug-in object itself use the throwing forms, so a test can set the flag around a whole
// constructor and still get the object back.
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    if (refuseLargeAllocations && size >= kLarge)
        return nullptr;
    // A request for zero bytes asks for one instead, because malloc(0) may return null and that
    // would look like a failed allocation.
    return std::malloc(size ? size : 1);
}

// Arrays from the replaced new come from malloc, so the matching delete has to hand them to free.
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

// The compiler may choose this form when it knows the array's size. Free does not need the size,
// so both forms do the same work.
void operator delete[](void* memory, size_t) noexcept
{
    std::free(memory);
}

namespace {

// Collects debug output for as long as it lives. The destructor removes the registration, so the
// capture never keeps a pointer to a dead object. Tests that read the dump declare it before the
// plug-in and delete the plug-in first, since the messages arrive during that delete.
class DebugMessages {
public:
    DebugMessages() { polytap::setDebugCapture(&DebugMessages::take, this); }
    ~DebugMessages() { polytap::setDebugCapture(nullptr, nullptr); }
    std::vector<std::string> messages;

private:
    // Static because the capture is a plain function with a context pointer; the object comes back
    // through self. The text is copied into a string, so it need not outlive the call.
    static void take(const char* text, void* self) { static_cast<DebugMessages*>(self)->messages.push_back(text); }
};

// One stereo block. Outputs start at 9.0, so samples the plug-in fails to write cannot pass for
// silence, and inputs start at a constant 0.5, so there is a signal to pass on.
struct Block {
    explicit Block(VstInt32 frames, float input = 0.5f, float output = 9.0f)
        : inL(frames, input), inR(frames, input), outL(frames, output), outR(frames, output)
    {
    }
    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    // The channel pointers are taken afresh for each call, so they match this object's vectors
    // even if the Block was copied or moved beforehand.
    void run(PolytapPlugin& plugin)
    {
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
        plugin.processReplacing(in, out, (VstInt32)outL.size());
    }
    // Demands exact zeros in both channels. A NaN compares unequal to zero, so it counts as sound
    // and fails a silence check.
    bool silent() const
    {
        for (size_t j = 0; j < outL.size(); ++j)
            if (outL[j] != 0.0f || outR[j] != 0.0f)
                return false;
        return true;
    }
    std::vector<float> inL, inR, outL, outR;
};

// The smallest host the tests need. For the pin question zero means connected, so pins 0 and 1 are
// in use, like the two channels of Block, and higher pins are not.
VstIntPtr VST_CALL stereoHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterPinConnected)
        return index < 2 ? 0 : 1;
    return 0;
}

} // namespace

TEST(PolytapDump, EveryProgramInTheTableForm)
{
    DebugMessages dump;
    // A raw pointer, because the test must choose the moment of deletion: nothing may be dumped
    // before it and everything must be there after it.
    PolytapPlugin* plugin = new PolytapPlugin(&stereoHost);
    // One value is edited in program 0 and one name in program 7, so the dump must show edits both
    // in the program that is current at the end and in one that was left earlier.
    plugin->setParameter(5, 0.5f); // into program 0, the current one
    plugin->setProgram(7);
    char name[] = "Edited";
    plugin->setProgramName(name);
    EXPECT_TRUE(dump.messages.empty());
    delete plugin;

    // Each program takes 244 messages: the name, the opening line, 241 values and the closing
    // line. The count is asserted, not just expected, because the loop below indexes by it.
    ASSERT_EQ(dump.messages.size(), 10u * 244u);
    for (int p = 0; p < 10; ++p) {
        // First message of program p. Program 7, for example, starts at 7 * 244 = 1708, and its
        // value n is at 1708 + 2 + n.
        const std::string* program = &dump.messages[(size_t)p * 244];
        const std::string expectedName = p == 7 ? "Edited" : polytap::kBuiltInPrograms[p].name;
        EXPECT_EQ(program[0], "Name: " + expectedName + "\n");
        EXPECT_EQ(program[1], "static const float value[] = {");
        EXPECT_EQ(program[243], " 0 };\n\n");
        // Six decimals give each stored value back exactly, so the dump pastes back into the table.
        for (int n = 0; n < 241; ++n) {
            const std::string& text = program[2 + n];
            ASSERT_EQ(text.substr(0, 1), " ");
            ASSERT_EQ(text.back(), ',');
            // strtof skips the leading space and stops at the comma, so the message can be parsed
            // without cutting it up.
            const float value = std::strtof(text.c_str(), nullptr);
            const float expected = p == 0 && n == 5 ? 0.5f : polytap::kBuiltInPrograms[p].values[n];
            EXPECT_EQ(value, expected) << "program " << p << " value " << n << ": " << text;
        }
    }
    // Messages 0 and 1 are the name and the opening line, so value n of program 0 is message 2 +
    // n. These two pin down the exact text, which the numeric comparison above would let vary.
    EXPECT_EQ(dump.messages[2], " 0.125000,");
    EXPECT_EQ(dump.messages[2 + 5], " 0.500000,");
}

TEST(PolytapDump, ProgramNamesFitTheirField)
{
    DebugMessages dump;
    PolytapPlugin* plugin = new PolytapPlugin(&stereoHost);
    // Longer than both limits: the host is shown 24 characters, while the dump keeps 255.
    std::string longName(400, 'n');
    plugin->setProgramName(longName.data());
    char shown[64];
    // Filled with letters so that the terminating zero has to come from getProgramName; a zeroed
    // array would hide a missing one.
    std::memset(shown, 'x', sizeof shown);
    plugin->getProgramName(shown);
    EXPECT_EQ(std::string(shown), std::string(24, 'n'));
    delete plugin;
    ASSERT_FALSE(dump.messages.empty());
    // Program 0 is current after construction and is dumped first, so its name is the very first
    // message.
    EXPECT_EQ(dump.messages[0], "Name: " + std::string(255, 'n') + "\n");
}

TEST(PolytapMemory, NoBuffersMeansSilenceNotACrash)
{
    // Memory is short during construction only. What follows checks that every later call copes
    // with the buffers refused here.
    refuseLargeAllocations = true;
    PolytapPlugin* plugin = new PolytapPlugin(&stereoHost);
    refuseLargeAllocations = false;
    plugin->setProgram(0);
    plugin->resume();
    // Each round uses a new Block with outputs at 9.0, so silence means that zeros were really
    // written, and not only in the first block.
    for (int block = 0; block < 3; ++block) {
        Block io(512);
        io.run(*plugin);
        EXPECT_TRUE(io.silent());
    }
    char text[64] = {};
    // The texts are not compared; the loop only has to get through all 241 parameters without
    // buffers.
    for (VstInt32 n = 0; n < 241; ++n)
        plugin->getParameterDisplay(n, text);
    plugin->suspend();
    delete plugin;
}

// The buffers for every channel count exist from construction: a new arrangement
// allocates none, so it can neither fail for memory nor pull buffers from under a block.
TEST(PolytapMemory, ArrangementChangesNeedNoBuffers)
{
    std::unique_ptr<PolytapPlugin> owner(new PolytapPlugin(&stereoHost)); // too large for the stack
    PolytapPlugin& plugin = *owner;
    // The arrangement ends in an array of speakers. Room for 20, the largest count tried below,
    // keeps every entry that numChannels promises inside the storage.
    const size_t room = offsetof(VstSpeakerArrangement, speakers) + 20 * sizeof(VstSpeakerProperties);
    std::vector<unsigned char> in(room), out(room);
    auto* inArrangement = reinterpret_cast<VstSpeakerArrangement*>(in.data());
    auto* outArrangement = reinterpret_cast<VstSpeakerArrangement*>(out.data());
    // Goes up to 20 and then down to 2, so both growing and shrinking are tried on the same
    // plug-in.
    for (int channels : {8, 20, 2}) {
        inArrangement->numChannels = outArrangement->numChannels = channels;
        refuseLargeAllocations = true;
        EXPECT_TRUE(plugin.setSpeakerArrangement(inArrangement, outArrangement)) << channels;
        refuseLargeAllocations = false;
        Block block(256);
        block.run(plugin);
        // Success alone is not enough: sound must still come through, which shows the buffers are
        // in use after the change.
        EXPECT_FALSE(block.silent()) << channels;
    }
}

// A routing value takes the place it was stored for: the integer part of value x places,
// except within rounding of a boundary (the built-in programs' six decimals).
TEST(PolytapRoutes, ValuesDecodeToTheirPlaces)
{
    // The tolerance applies to the value, not to the product. 0.022727 * 44 = 0.999988 counts as
    // 1, as the value is only about 0.0000003 short of 1/44. 0.999999 * 6 = 5.999994 is nearer to
    // its boundary but stays 5, as the value is 0.000001 short.
    struct Case {
        float value;
        int places;
        // Values below 0, above 1 or NaN give route 0. Exactly 1.0 is still in range and gives the
        // number of places itself, 44 of 44.
        int32_t route;
    } cases[] = {
        {0.333333f, 6, 2},  {0.666667f, 6, 4},   {0.166667f, 6, 1},   {1.0f / 3.0f, 6, 2},  {0.33333f, 6, 1},
        {0.999999f, 6, 5},  {0.125f, 8, 1},      {0.124999f, 8, 0},  {0.1249995f, 8, 1},      {0.7f, 8, 5},
        {0.0f, 8, 0},       {1.0f, 44, 44},      {0.022727f, 44, 1},  {-0.0000001f, 8, 0},  {-0.2f, 8, 0},
        {1.5f, 8, 0},       {1e30f, 8, 0},       {std::numeric_limits<float>::quiet_NaN(), 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(polytap::DelayNetwork::route(c.value, c.places), c.route) << c.value << " of " << c.places;
}

namespace {

enum class Ask { kName, kLabel, kDisplay };

// The text the plug-in writes for a parameter, "untouched" when it writes none.
std::string hostText(PolytapPlugin& plugin, Ask ask, VstInt32 number)
{
    // The prefilled text separates a field that writes an empty string, such as the label of
    // Volume, from one that writes nothing.
    char text[256] = "untouched";
    if (ask == Ask::kName)
        plugin.getParameterName(number, text);
    else if (ask == Ask::kLabel)
        plugin.getParameterLabel(number, text);
    else
        plugin.getParameterDisplay(number, text);
    return text;
}

} // namespace

TEST(PolytapTexts, VoiceFieldsNamesLabelsAndDisplays)
{
    std::unique_ptr<PolytapPlugin> plugin(new PolytapPlugin(&stereoHost));
    // Voices count from 0 here but from 1 in the texts, so voice 1 appears as "#2".
    const auto voice = [](VstInt32 field) { return polytap::voiceParameter(1, field); };
    plugin->setParameter(voice(DelayVoice::kSync), 0.0f);
    plugin->setParameter(voice(DelayVoice::kDelay), 0.5f);
    plugin->setParameter(voice(DelayVoice::kVolume), 0.5f);
    plugin->setParameter(voice(DelayVoice::kFeedback), 0.2f);
    plugin->setParameter(voice(FilteredDelayVoice::kFilterType), 0.25f);
    struct Row {
        Ask ask;
        VstInt32 field;
        const char* expected;
    };
    // With sync off the delay reads in samples: 0.5 shows 28000, half of a base size of 56000.
    // Cutoff and Resonance have names but leave the display alone.
    const Row unsynced[] = {
        {Ask::kName, 0, "#2: Delay"},          {Ask::kName, 1, "#2: Volume"},    {Ask::kName, 2, "#2: Feedback"},
        {Ask::kName, 3, "#2: Sync"},           {Ask::kName, 4, "#2: Filter Type"}, {Ask::kName, 5, "#2: Cutoff"},
        {Ask::kName, 6, "#2: Resonance"},      {Ask::kLabel, 0, "Samples"},      {Ask::kLabel, 1, ""},
        {Ask::kLabel, 3, ""},                  {Ask::kLabel, 4, "untouched"},    {Ask::kLabel, 6, "untouched"},
        {Ask::kDisplay, 0, "  28000"},         {Ask::kDisplay, 1, "0.500000"},   {Ask::kDisplay, 2, "0.200000"},
        {Ask::kDisplay, 3, "Off"},             {Ask::kDisplay, 4, "Notch"},      {Ask::kDisplay, 5, "untouched"},
        {Ask::kDisplay, 6, "untouched"},
    };
    for (const Row& row : unsynced)
        EXPECT_EQ(hostText(*plugin, row.ask, voice(row.field)), row.expected) << row.field;

    // The same delay parameter now reads as a note, so its label and display change with the sync
    // switch.
    plugin->setParameter(voice(DelayVoice::kSync), 1.0f);
    EXPECT_EQ(hostText(*plugin, Ask::kLabel, voice(DelayVoice::kDelay)), "Tempo");
    EXPECT_EQ(hostText(*plugin, Ask::kDisplay, voice(DelayVoice::kSync)), "On");
    const std::pair<float, const char*> notes[] = {{0.0f, "1/256"}, {0.5f, "1/4T"}, {1.0f, "4"}, {2.0f, "Invalid"}};
    for (const auto& note : notes) {
        plugin->setParameter(voice(DelayVoice::kDelay), note.first);
        EXPECT_EQ(hostText(*plugin, Ask::kDisplay, voice(DelayVoice::kDelay)), note.second) << note.first;
    }
    // Sync goes off again first, because only the display in samples has a number that can be too
    // large to print.
    plugin->setParameter(voice(DelayVoice::kSync), 0.0f);
    plugin->setParameter(voice(DelayVoice::kDelay), 1e30f);
    EXPECT_EQ(hostText(*plugin, Ask::kDisplay, voice(DelayVoice::kDelay)), "Huge!");
    const std::pair<float, const char*> types[] = {{0.0f, "***"},     {0.25f, "Notch"},    {0.5f, "LowPass"},
                                                   {0.75f, "HighPass"}, {1.0f, "BandPass"}, {3.0f, "***"}};
    for (const auto& type : types) {
        plugin->setParameter(voice(FilteredDelayVoice::kFilterType), type.first);
        EXPECT_EQ(hostText(*plugin, Ask::kDisplay, voice(FilteredDelayVoice::kFilterType)), type.second) << type.first;
    }
}

TEST(PolytapTexts, ModulatorFieldsNamesAndDisplays)
{
    std::unique_ptr<PolytapPlugin> plugin(new PolytapPlugin(&stereoHost));
    const VstInt32 first = polytap::kFirstModulatorParameter + 2 * Modulator::kParameterCount; // the third
    // Values go in unscaled: index 12.0 is a parameter number and the maximum of 3.0 lies above 1,
    // and both must be kept as given.
    const auto set = [&](VstInt32 field, float value) { plugin->setParameter(first + field, value); };
    set(Modulator::kIndex, 12.0f);
    set(Modulator::kSpeed, 0.8f);
    set(Modulator::kMin, 0.5f);
    set(Modulator::kMax, 3.0f);
    set(Modulator::kSync, 1.0f);
    set(Modulator::kPower, 1.0f);
    const std::pair<VstInt32, const char*> shown[] = {
        {Modulator::kIndex, "#3 Output Channel"}, // the target's own name
        {Modulator::kSpeed, "1"},                 // entry 19
        {Modulator::kMin, "0.500000"},
        {Modulator::kMax, "3.000000"},
        {Modulator::kSync, "Yes"},
        {Modulator::kPower, "On"},
        {Modulator::kType, "untouched"},
        {Modulator::kFirstStep, "untouched"},
        {Modulator::kParameterCount - 1, "untouched"},
    };
    for (const auto& row : shown)
        EXPECT_EQ(hostText(*plugin, Ask::kDisplay, first + row.first), row.second) << row.first;
    set(Modulator::kSync, 0.0f);
    set(Modulator::kPower, 0.0f);
    EXPECT_EQ(hostText(*plugin, Ask::kDisplay, first + Modulator::kSync), "No");
    EXPECT_EQ(hostText(*plugin, Ask::kDisplay, first + Modulator::kPower), "Off");
    EXPECT_EQ(hostText(*plugin, Ask::kDisplay, first + Modulator::kSpeed), "1"); // the note also when not synced

    const char* names[] = {"Type", "Index", "Speed", "Min", "Max", "Sync", "Power"};
    // Fields from kFirstStep on must write no name; the condition also keeps names[k] inside its
    // array.
    for (VstInt32 k = 0; k < Modulator::kParameterCount; ++k)
        EXPECT_EQ(hostText(*plugin, Ask::kName, first + k),
                  k < Modulator::kFirstStep ? std::string("Auto #3 ") + names[k] : "untouched")
            << k;
    // The numbers just below and just above the valid range must leave the host's buffer alone.
    for (Ask ask : {Ask::kName, Ask::kLabel, Ask::kDisplay})
        for (VstInt32 outside : {-1, polytap::kNumParams})
            EXPECT_EQ(hostText(*plugin, ask, outside), "untouched") << outside;
}
