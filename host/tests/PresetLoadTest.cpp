// Loading preset files into a plug-in as fxhost's commands do (PluginSession with
// --preset): a file that is refused for any reason leaves the plug-in exactly as it
// was, even when its first programs are sound; a good bank fills every program.
// Decoding refuses a file cut or extended by any number of bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/fxhost/PluginSession.h"
#include "host/fxhost/PresetFile.h"

namespace {

using fxhost::Preset;
using fxhost::PresetProgram;

// The reference to an array of five accepts only literals of four characters, and their closing
// zero is not copied. The caller must keep at + 4 within the bytes, since nothing is checked or
// grown here.
void overwrite(std::vector<uint8_t>& bytes, size_t at, const char (&four)[5])
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = (uint8_t)four[i];
}

// Values are compared exactly, with no tolerance, so even the smallest change to a parameter
// counts as a difference.
struct ProgramState {
    std::string name;
    std::vector<float> values;
    bool operator==(const ProgramState& o) const { return name == o.name && values == o.values; }
};

// Every program as the host reads it, and the current program afterwards restored.
std::vector<ProgramState> programsOf(host::HostedPlugin& plugin)
{
    // Names and values can only be read from the selected program, so the loop has to select each
    // in turn. Without putting the old selection back, the checks on program() that follow a call
    // would see the last program.
    const VstInt32 current = plugin.program();
    std::vector<ProgramState> programs;
    for (VstInt32 p = 0; p < plugin.effect()->numPrograms; ++p) {
        plugin.setProgram(p);
        ProgramState state{plugin.programName(), {}};
        for (VstInt32 i = 0; i < plugin.effect()->numParams; ++i)
            state.values.push_back(plugin.getParameter(i));
        programs.push_back(state);
    }
    plugin.setProgram(current);
    return programs;
}

// A bank of eight programs with three values each. All values are multiples of 1/16 within 0 ...
// 1, which a float holds exactly, so they can be compared with == after a load. Program 7, for
// example, holds 0.875, 0.6875 and 0.125.
Preset clipperBank(int32_t uniqueID)
{
    Preset bank;
    bank.kind = Preset::Kind::kBank;
    bank.uniqueID = uniqueID;
    bank.pluginVersion = 1;
    bank.parameterCount = 3;
    // Differs from the program 3 that SetUp selects, so a load that forgets to select the bank's
    // program is noticed.
    bank.currentProgram = 5;
    for (int p = 0; p < 8; ++p)
        bank.programs.push_back({"Loaded " + std::to_string(p), {0.125f * p, 0.0625f * p + 0.25f, 1.0f - 0.125f * p}});
    return bank;
}

class PresetLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(session.open(VANDRELIZER_PATH, error)) << error;
        // Neither the 44100 passed to configure nor the 96000 that the refused loads ask for, so
        // the rate shows which request took effect.
        options.sampleRate = 48000.0;
        options.program = 3;
        ASSERT_TRUE(session.configure(options, 44100.0, error)) << error;
        // Edits that a load would overwrite.
        char name[32] = "Edited";
        session.plugin().dispatch(effSetProgramName, 0, 0, name);
        session.plugin().setParameter(1, 0.75f);
    }

    std::string write(const std::vector<uint8_t>& bytes)
    {
        // The counter gives each file of a test its own name. The stream is a temporary, closed at
        // the end of its statement, so the file is complete before its path is handed on.
        const std::string path = ::testing::TempDir() + "preset-load-test-" + std::to_string(files++) + ".fxb";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
        written.push_back(path);
        return path;
    }

    void TearDown() override
    {
        for (const std::string& path : written)
            std::remove(path.c_str());
    }

    fxhost::PluginSession session;
    fxhost::SessionOptions options;
    std::vector<std::string> written;
    int files = 0;
};

// The cases run one after another on the same session, so a change that one refused file leaves
// behind also fails the cases after it.
TEST_F(PresetLoadTest, ARefusedFileChangesNothing)
{
    const std::vector<uint8_t> good = fxhost::encodePreset(clipperBank(session.effect()->uniqueID));
    // The encoded bank ends with parameter 2 of program 7, a big-endian float of four bytes.
    const size_t lastValue = good.size() - 4;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"the last record cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"});
    std::vector<uint8_t> nan = good;
    overwrite(nan, lastValue, "\x7f\xc0\x00\x00");
    cases.push_back({"the last value not a number", nan, "program 7: parameter 2"});
    std::vector<uint8_t> otherID = good;
    // The last record takes 68 bytes, 56 of header and three floats of 4, and its unique ID starts
    // 16 bytes in. The seven records before it stay sound, so a loader that applied programs as it
    // read them would be caught.
    overwrite(otherID, good.size() - 68 + 16, "VEQ1");
    cases.push_back({"the last record for another plug-in", otherID, "program 7: its unique ID"});
    cases.push_back({"a bank for another plug-in", fxhost::encodePreset(clipperBank(fourCharCode('V', 'E', 'Q', '1'))),
                     "unique ID 'VEQ1'"});
    Preset wide = clipperBank(session.effect()->uniqueID);
    wide.kind = Preset::Kind::kProgram;
    wide.programs.resize(1);
    wide.programs[0].values.push_back(0.5f);
    // Raised together with the extra value, so the file agrees with itself and only the plug-in's
    // own parameter count can be the ground for refusal.
    wide.parameterCount = 4;
    cases.push_back({"a program of four parameters", fxhost::encodePreset(wide), "4 parameters per program"});

    // Taken after the edits of SetUp, so it also holds the edited name and the 0.75.
    const std::vector<ProgramState> before = programsOf(session.plugin());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fxhost::SessionOptions load;
        load.preset = write(c.bytes);
        load.sampleRate = 96000.0;
        std::string error;
        EXPECT_FALSE(session.configure(load, 44100.0, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(session.plugin().program(), 3);
        EXPECT_EQ(session.plugin().state().sampleRate, 48000.0) << "the plug-in was set up before the refusal";
        EXPECT_TRUE(programsOf(session.plugin()) == before);
    }
}

TEST(PresetDecodeTest, EveryCutOrExtendedFileIsRefused)
{
    Preset program = clipperBank(fourCharCode('V', 'n', 'z', 'r'));
    program.kind = Preset::Kind::kProgram;
    program.programs.resize(1);
    for (const Preset& preset : {program, clipperBank(fourCharCode('V', 'n', 'z', 'r'))}) {
        const std::vector<uint8_t> bytes = fxhost::encodePreset(preset);
        // Starts as a sound preset, so the refusals below come from a call's bytes and not from an
        // unusable destination.
        Preset decoded;
        std::string error;
        ASSERT_TRUE(fxhost::decodePreset(bytes.data(), bytes.size(), decoded, error)) << error;
        for (size_t size = 0; size < bytes.size(); ++size) {
            // A copy of exactly that size, so a read past its end is caught by the sanitizers.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + (long)size);
            EXPECT_FALSE(fxhost::decodePreset(cut.data(), cut.size(), decoded, error)) << size << " bytes";
        }
        std::vector<uint8_t> longer = bytes;
        // One byte too many is enough. The message is checked too, so that the refusal is known to
        // be for the length.
        longer.push_back(0);
        EXPECT_FALSE(fxhost::decodePreset(longer.data(), longer.size(), decoded, error));
        EXPECT_NE(error.find("oversized"), std::string::npos) << error;
    }
}

TEST_F(PresetLoadTest, ABankFillsEveryProgramAndSelectsItsCurrentOne)
{
    const Preset bank = clipperBank(session.effect()->uniqueID);
    // No program is chosen here, which leaves the selection to the bank's own current program, 5.
    fxhost::SessionOptions load;
    load.preset = write(fxhost::encodePreset(bank));
    std::string error;
    ASSERT_TRUE(session.configure(load, 44100.0, error)) << error;
    EXPECT_EQ(session.plugin().program(), 5);
    const std::vector<ProgramState> programs = programsOf(session.plugin());
    ASSERT_EQ(programs.size(), 8u);
    for (size_t p = 0; p < programs.size(); ++p) {
        EXPECT_EQ(programs[p].name, bank.programs[p].name);
        EXPECT_EQ(programs[p].values, bank.programs[p].values) << "program " << p;
    }
    // Saved again, the bank is the same bytes.
    const Preset saved =
        fxhost::capturePreset(session.plugin(), Preset::Kind::kBank, session.programCount(), session.parameterCount());
    // Comparing the encoded bytes covers the ID, version and current program along with the names
    // and values. The check after it shows that capturing, too, leaves program 5 selected.
    EXPECT_EQ(fxhost::encodePreset(saved), fxhost::encodePreset(bank));
    EXPECT_EQ(session.plugin().program(), 5);
}

TEST_F(PresetLoadTest, AProgramFileGoesIntoTheProgramChosenWithIt)
{
    Preset program = clipperBank(session.effect()->uniqueID);
    program.kind = Preset::Kind::kProgram;
    // Dropping six programs leaves 6 and 7, and the resize keeps the first of them: "Loaded 6"
    // with 0.75, 0.625 and 0.25.
    program.programs.erase(program.programs.begin(), program.programs.begin() + 6);
    program.programs.resize(1);
    fxhost::SessionOptions load;
    load.preset = write(fxhost::encodePreset(program));
    // Not the selected program 3, so a load into the current program instead of the chosen one
    // would fail both branches below.
    load.program = 2;
    std::string error;
    const std::vector<ProgramState> before = programsOf(session.plugin());
    ASSERT_TRUE(session.configure(load, 44100.0, error)) << error;
    const std::vector<ProgramState> after = programsOf(session.plugin());
    for (size_t p = 0; p < after.size(); ++p) {
        if (p == 2) {
            EXPECT_EQ(after[p].name, "Loaded 6");
            EXPECT_EQ(after[p].values, program.programs[0].values);
        } else {
            EXPECT_TRUE(after[p] == before[p]) << "program " << p << " changed";
        }
    }
}

} // namespace
