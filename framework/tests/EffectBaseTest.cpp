// EffectBase in process: tables, programs, parsing, ownership and destruction order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ProbePlugin.h"
#include "Probes.h"

using probes::log;

namespace {

// Deletes through the AudioEffect base, which needs a virtual destructor there; in return one
// deleter serves each plug-in type in these tests, local subclasses included.
struct Deleter {
    void operator()(AudioEffect* effect) const { delete effect; }
};
typedef std::unique_ptr<ProbePlugin, Deleter> PluginPtr;

// Calls one of the indexed text getters through a member pointer. The buffer starts as
// "untouched", so a getter that writes nothing can be told from one that writes an empty text.
std::string text(void (EffectBase::*get)(VstInt32, char*), EffectBase& plugin, VstInt32 index)
{
    char buffer[64] = "untouched";
    (plugin.*get)(index, buffer);
    return buffer;
}

// Same marker as in text(): "untouched" comes back when the current program has no entry in the
// table.
std::string programName(EffectBase& plugin)
{
    char buffer[64] = "untouched";
    plugin.getProgramName(buffer);
    return buffer;
}

} // namespace

TEST(EffectBaseTest, TablesAfterConstruction)
{
    PluginPtr plugin(new ProbePlugin);
    AEffect* e = plugin->getAeffect();
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->numPrograms, 3);
    EXPECT_EQ(e->uniqueID, fourCharCode('P', 'r', 'b', '1'));
    EXPECT_EQ(plugin->hostParameterCount(), 3);
    EXPECT_EQ(plugin->getProgram(), 0);
    EXPECT_EQ(plugin->referenceCount(), 1);

    // No program is applied: parameters hold 0 while program 0 says otherwise.
    EXPECT_EQ(plugin->getParameter(0), 0.0f);
    EXPECT_FLOAT_EQ(plugin->program(0)->value(0), 0.5f);
    EXPECT_EQ(plugin->gainChanges, 0);

    EXPECT_EQ(text(&EffectBase::getParameterName, *plugin, 1), "Time");
    EXPECT_EQ(text(&EffectBase::getParameterLabel, *plugin, 1), "ms");
    EXPECT_EQ(text(&EffectBase::getParameterLabel, *plugin, 2), "");
    EXPECT_EQ(text(&EffectBase::getParameterDisplay, *plugin, 1), "0.000000");
    // Just below the range, the first index past the three parameters, and one far outside it.
    // Getters must leave the buffer alone for each of them and the value reads as 0.
    for (VstInt32 index : {-1, 3, 1 << 30}) {
        EXPECT_EQ(plugin->getParameter(index), 0.0f);
        EXPECT_EQ(text(&EffectBase::getParameterName, *plugin, index), "untouched");
        EXPECT_EQ(text(&EffectBase::getParameterLabel, *plugin, index), "untouched");
        EXPECT_EQ(text(&EffectBase::getParameterDisplay, *plugin, index), "untouched");
        plugin->setParameter(index, 0.5f); // ignored, harmless
    }
}

TEST(EffectBaseTest, RegistryFindsTheFirstEntryByExactIdentifier)
{
    PluginPtr plugin(new ProbePlugin);
    EffectParameter* gain = plugin->findParameter("gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(plugin->hostParameter(0)->parameter(), gain);
    EXPECT_NE(plugin->findParameter("hidden"), nullptr); // registered, not a host parameter

    // The registry takes over this reference, so the test does not release it. A second entry
    // under the same identifier is accepted, but a lookup still ends at the first.
    auto* shadow = new EffectParameter(0, 1);
    EXPECT_TRUE(plugin->registerParameter(shadow, "gain"));
    EXPECT_EQ(plugin->findParameter("gain"), gain);

    // Wrong case, a prefix, a longer text, empty and null: none may match "gain". The cast gives
    // the null the same type as the literals, without which the list's element type could not be
    // deduced.
    for (const char* missing : {"Gain", "gai", "gainx", "", (const char*)nullptr})
        EXPECT_EQ(plugin->findParameter(missing), nullptr) << (missing ? missing : "null");
    EXPECT_EQ(plugin->valueOf("nothing"), 0.0f);
    gain->setValue(25.0f);
    // valueOf answers on the normalised scale: 25 in a range of 0 to 100 reads as 0.25.
    EXPECT_FLOAT_EQ(plugin->valueOf("gain"), 0.25f);
}

TEST(EffectBaseTest, SetParameterStoresTheRawValueAndClampsTheParameter)
{
    PluginPtr plugin(new ProbePlugin);
    // 1.5 would be 150 in units and is clamped to 100, so the parameter reads back as 1.0 while
    // the program keeps the raw 1.5. Both sides are checked because they differ on purpose of the
    // test.
    plugin->setParameter(0, 1.5f);
    EXPECT_EQ(plugin->program(0)->value(0), 1.5f);
    EXPECT_EQ(plugin->findParameter("gain")->value(), 100.0f);
    EXPECT_EQ(plugin->getParameter(0), 1.0f);
    EXPECT_EQ(plugin->gainChanges, 1);

    // A current program outside the table is stored nowhere but still sets the parameter.
    plugin->setProgram(7);
    plugin->setParameter(0, 0.25f);
    EXPECT_EQ(plugin->getParameter(0), 0.25f);
    EXPECT_EQ(programName(*plugin), "untouched");
    plugin->setProgramName((char*)"ignored");
    EXPECT_EQ(plugin->program(0)->name().text(), std::string("First"));
}

TEST(EffectBaseTest, ProgramSelectionGoesThroughSetParameter)
{
    // Records each call before passing it on, which shows that setProgram goes through the virtual
    // setParameter, once per parameter and in index order. A plug-in that overrides setParameter
    // therefore sees program changes too.
    struct Counting : ProbePlugin {
        std::vector<std::pair<VstInt32, float>> calls;
        void setParameter(VstInt32 index, float value) override
        {
            calls.emplace_back(index, value);
            EffectBase::setParameter(index, value);
        }
    };
    std::unique_ptr<Counting, Deleter> plugin(new Counting);
    plugin->setProgram(1);
    EXPECT_EQ(plugin->calls, (std::vector<std::pair<VstInt32, float>>{{0, 1.0f}, {1, 0.9f}, {2, 1.0f}}));
    EXPECT_EQ(plugin->getProgram(), 1);
    // The stored 0.9 on a range of 0 to 30 gives 27 in units.
    EXPECT_FLOAT_EQ(plugin->findParameter("time")->value(), 27.0f);
    EXPECT_EQ(programName(*plugin), "Second");

    plugin->setProgram(2);
    EXPECT_EQ(programName(*plugin), "Third");
    // One change when program 1 moves gain from 0 to 100, and a second when program 2 brings
    // another value.
    EXPECT_EQ(plugin->gainChanges, 2);
    plugin->setProgram(2); // the same values again: nobody is told
    EXPECT_EQ(plugin->gainChanges, 2);
}

TEST(EffectBaseTest, ProgramNamesOfAnyLengthGoOutCut)
{
    PluginPtr plugin(new ProbePlugin);
    plugin->setProgram(1);
    // The stored name keeps its full 255 characters; only the copy handed to the host is cut.
    std::string longName(255, 'n');
    plugin->setProgramName(&longName[0]);
    EXPECT_EQ(plugin->program(1)->name().length(), 255);

    char buffer[40];
    std::memset(buffer, 'x', sizeof buffer);
    plugin->getProgramName(buffer);
    EXPECT_EQ(std::string(buffer), std::string(kVstMaxProgNameLen, 'n'));
    // The terminator sits at index kVstMaxProgNameLen, so the byte after it must still hold the
    // fill character. Anything else there means the getter wrote past its limit.
    EXPECT_EQ(buffer[kVstMaxProgNameLen + 1], 'x');

    // An empty name is a valid one: it is stored and written out, so the result is "" and not the
    // "untouched" marker.
    plugin->setProgramName((char*)"");
    EXPECT_EQ(programName(*plugin), "");
    plugin->setProgram(0);
    EXPECT_EQ(programName(*plugin), "First");
}

// Runs each text through both modes on a fresh plug-in. The parameter must end the same way in
// either mode; only the value stored in the program may differ.
TEST(EffectBaseTest, StringToParameterInBothModes)
{
    struct Case {
        const char* text;
        float value;      // of "gain" afterwards, which starts at 40
        bool changes;
    } cases[] = {
        {"250", 100.0f, true},
        {"12.5", 12.5f, true},
        {"  -3", 0.0f, true},
        {"abc", 40.0f, false},
        {"", 40.0f, false},
        {"%n%s%s%s", 40.0f, false},
        {"nan", 0.0f, true}, // a number to the reader, the minimum to the parameter
    };
    for (auto mode : {EffectBase::ParsedValue::kStoreInProgram, EffectBase::ParsedValue::kParameterOnly}) {
        for (const Case& c : cases) {
            PluginPtr plugin(new ProbePlugin(mode));
            // Brings gain from 0 to 40, which is already one change. That is why the count below
            // is 2 when the text moves the value and 1 when it does not.
            plugin->setParameter(0, 0.4f);
            // Written straight to the program, so the parameter and its listeners do not notice.
            // No case stores -1, so finding it afterwards proves that nothing was stored.
            plugin->program(0)->setValue(0, -1.0f); // marks the stored value
            EXPECT_TRUE(plugin->string2parameter(0, const_cast<char*>(c.text))) << c.text;
            EXPECT_FLOAT_EQ(plugin->findParameter("gain")->value(), c.value) << c.text;
            const bool stores = mode == EffectBase::ParsedValue::kStoreInProgram;
            // In the storing mode even a text that is no number overwrites the marker: "abc"
            // leaves gain at 40, and 0.4 is stored. In the other mode the marker survives every
            // text.
            EXPECT_FLOAT_EQ(plugin->program(0)->value(0), stores ? c.value / 100.0f : -1.0f) << c.text;
            EXPECT_EQ(plugin->gainChanges, c.changes ? 2 : 1) << c.text;
        }
    }

    PluginPtr plugin(new ProbePlugin);
    // A null text is accepted for a valid index but stores nothing, so program 0 keeps its initial
    // 0.5. An index outside the table is refused with or without a text.
    EXPECT_TRUE(plugin->string2parameter(0, nullptr));
    EXPECT_FLOAT_EQ(plugin->program(0)->value(0), 0.5f);
    EXPECT_FALSE(plugin->string2parameter(3, (char*)"1"));
    EXPECT_FALSE(plugin->string2parameter(-1, nullptr));
    // Three hundred digits lie far beyond the range of a float; the parameter must still end at
    // its maximum of 30.
    std::string longNumber(300, '9');
    EXPECT_TRUE(plugin->string2parameter(1, &longNumber[0]));
    EXPECT_EQ(plugin->findParameter("time")->value(), 30.0f);
}

TEST(EffectBaseTest, IdentityTexts)
{
    PluginPtr plugin(new ProbePlugin);
    char effect[64] = {}, product[64] = {}, vendor[64] = {};
    EXPECT_TRUE(plugin->getEffectName(effect));
    EXPECT_TRUE(plugin->getProductString(product));
    EXPECT_TRUE(plugin->getVendorString(vendor));
    EXPECT_STREQ(effect, "Probe Product");
    EXPECT_STREQ(product, effect);
    EXPECT_STREQ(vendor, "Probe Works");
}

TEST(EffectBaseTest, DisplayIsBoundedAndFollowsTheValue)
{
    PluginPtr plugin(new ProbePlugin);
    plugin->setParameter(1, 0.5f);
    EXPECT_EQ(text(&EffectBase::getParameterDisplay, *plugin, 1), "15.000000");

    // A parameter range wide enough for a long "%f" text.
    struct Wide : EffectBase {
        // The maximum 3e38 prints as 39 digits, a point and six decimals, 46 characters in all, so
        // the text has to be cut.
        Wide() { addParameter("Wide", "", new EffectParameter(0.0f, 3e38f), "wide"); }
    };
    std::unique_ptr<Wide, Deleter> wide(new Wide);
    wide->setParameter(0, 1.0f);
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    wide->getParameterDisplay(0, buffer);
    // The length is exact because the fill character leaves no stray zero: the getter must place
    // its own terminator right after kParameterTextChars characters.
    EXPECT_EQ(std::strlen(buffer), (size_t)kParameterTextChars);
}

// Programs, texts and host parameters go first, then the parameters with their
// listeners (registry), then the editor (interface base).
TEST(EffectBaseTest, DestructionOrder)
{
    // Logs its own end. The plug-in takes it over through setEditor, so nothing in the test
    // deletes it.
    struct Editor : AEffEditor {
        using AEffEditor::AEffEditor;
        ~Editor() override { log().push_back("editor"); }
    };
    struct Listener : ParameterListener {
        Listener(BaseObject* target, const char* name) : ParameterListener(target), name(name) {}
        ~Listener() override { log().push_back(name); }
        void parameterChanged(EffectParameter&) override {}
        const char* name;
    };
    // Owns one of each kind of part whose end is logged: a parameter with a listener, one added
    // with a null identifier, one only registered, and an editor.
    struct Plugin : EffectBase {
        Plugin()
        {
            createPrograms(2);
            const float values[] = {0.5f, 0.5f};
            defineProgram(0, "P", values, 2);
            auto* first = new probes::Parameter("first", 0, 1);
            addParameter("First", "", first, "first");
            first->addListener(new Listener(this, "first's listener"));
            first->retain(); // an editor's own reference keeps it beyond the plug-in
            held = first;
            addParameter("Second", "", new probes::Parameter("second", 0, 1), nullptr);
            registerParameter(new probes::Parameter("unlisted", 0, 1), "unlisted");
            setEditor(new Editor(this));
        }
        EffectParameter* held;
    };
    // The log is shared by the tests, so entries left by earlier ones have to go first.
    log().clear();
    auto* plugin = new Plugin;
    EffectParameter* held = plugin->held;
    // The close call destroys the plug-in, so plugin must not be used after this line; held was
    // copied out beforehand for that reason.
    static_cast<AudioEffect*>(plugin)->dispatcher(effClose, 0, 0, nullptr, 0.0f); // as the host closes it
    // The three entries are "second", "unlisted" and the editor. "first" and its listener are
    // absent because the extra reference still holds them.
    ASSERT_EQ(log().size(), 3u);
    // Only the presence of the two is checked, so their order between themselves is left open; the
    // editor has to come after both.
    EXPECT_EQ(probes::destroyed("unlisted") + probes::destroyed("second"), 2);
    EXPECT_EQ(log().back(), "editor");
    // Drops the last reference, which adds the parameter and its listener to the log: 3 + 2 = 5.
    held->release();
    EXPECT_EQ(log().size(), 5u);
    EXPECT_EQ(log()[3], "first"); // its destructor body runs before its listener list goes
    EXPECT_EQ(log()[4], "first's listener");
}
