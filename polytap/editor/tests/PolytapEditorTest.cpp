// The editor inside the plug-in class on a windowless frame: the columns as
// laid out, the routing menus for each channel configuration, what a choice,
// a knob, a pad or the slider sends to the plug-in and the host, and how the
// controls follow the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "polytap/PolytapPlugin.h"
#include "polytap/editor/PolytapEditor.h"
#include "polytap/tests/PolytapTestSupport.h"
#include "shell/kit/DrawContext.h"
#include "shell/kit/Frame.h"
#include "shell/kit/tests/DragPath.h"

namespace {

// Runs the plug-in and its editor together through the dispatcher calls a host makes: open, idle,
// close and a change of speaker arrangement. Input goes in at two ends, as mouse presses on the
// frame or as parameters set on the plug-in, and the tests check the other end: parameters, menu
// entries, drawn pixels and the calls recorded by the host callback. The controls catch up with
// the plug-in at idle, so a test must idle between setting a parameter and looking at its control.
// The recorded calls and the pin count are globals that SetUp resets.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    bool operator==(const HostCall& o) const { return opcode == o.opcode && index == o.index; }
};
std::vector<HostCall> hostCalls;
// The host callback reports pins below this number as connected, so with 2 the plug-in finds pins
// 0 and 1 in use. SetUp writes it before the plug-in is made, so the constructor already sees it.
int connectedPins = 2;

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterPinConnected:
        return index < connectedPins ? 0 : 1; // 0 is connected
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        hostCalls.push_back({opcode, index});
        return 1;
    default:
        return 0;
    }
}

using namespace polytap_test;

// Indexed by the whole part of 24 times the delay value: 0.0 gives entry 0, "1/256"; 0.5 gives
// entry 12, "1/4T"; and 1.0 alone reaches entry 24, "4".
const char* const kNoteNames[25] = {"1/256", "1/128", "1/64", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D",
                                    "1/8T",  "1/8",   "1/8D", "1/4T",  "1/4",  "1/4D",  "1/2T",  "1/2",  "1/2D",
                                    "1T",    "1",     "1D",   "2T",    "2",    "2D",    "4"};

std::vector<std::string> entries(const COptionMenu* menu)
{
    std::vector<std::string> texts;
    for (long i = 0; i < menu->getNbEntries(); ++i)
        texts.push_back(menu->getEntry(i));
    return texts;
}

// Builds the expected menu in route order: the off entry, the inputs if asked for, the outputs,
// then four internal places. Two inputs and two outputs give 1 + 2 + 2 + 4 = 9 entries for an
// input menu and 7 for an output menu, which has no inputs. The index in this list is the route
// number.
std::vector<std::string> places(int inputs, int outputs, bool withInputs)
{
    std::vector<std::string> texts = {"***"};
    for (int n = 1; withInputs && n <= inputs; ++n)
        texts.push_back("In " + std::to_string(n));
    for (int n = 1; n <= outputs; ++n)
        texts.push_back("Out " + std::to_string(n));
    for (int n = 1; n <= 4; ++n)
        texts.push_back("Intern " + std::to_string(n));
    return texts;
}

} // namespace

class PolytapEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostCalls.clear();
        connectedPins = 2;
        plugin = new PolytapPlugin(host);
        // The plug-in owns its editor, so the fixture deletes the plug-in alone. The cast rests on
        // the plug-in making an editor of this very type.
        editor = static_cast<PolytapEditor*>(plugin->getEditor());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override { delete plugin; }

    void open()
    {
        // The null window pointer is what makes the frame windowless. The idle call that follows
        // draws the controls, so tests begin with a settled frame.
        ASSERT_EQ(plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
        idle();
    }
    void idle() { plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); }
    CFrame* frame() { return editor->getFrame(); }
    const PolytapEditor::Column& column(int voice) { return editor->column(voice); }

    // A press at a point of the frame, then the drag along the path.
    void press(const CPoint& where, std::vector<CPoint> path = {}, long buttons = kLButton,
               std::function<void()> observer = nullptr)
    {
        DragPath drag(where, std::move(path), buttons);
        // The observer is called while the drag is still going on, which lets a test look at the
        // plug-in and the frame between two steps and not just at the end.
        drag.observer = std::move(observer);
        frame()->setPointerSource(&drag);
        frame()->mouseDown(where, buttons);
        frame()->setPointerSource(nullptr);
        idle();
    }
    // Opens a menu with a click on it and clicks the entry at the position in its list.
    void choose(COptionMenu* menu, long position)
    {
        const CRect at = menu->getFrameRect();
        press(CPoint((at.left + at.right) / 2, (at.top + at.bottom) / 2));
        // The click on the middle of the menu leaves its list open, and the list is then pressed
        // directly, at the middle of the entry's height. A null list means that the click did not
        // reach the menu.
        CPopupList* list = menu->getPopup();
        ASSERT_NE(list, nullptr);
        const CRect cell = list->entryRect(position);
        list->press(CPoint(cell.left + 5, (cell.top + cell.bottom) / 2), true);
        idle();
    }
    // Reads the route number from the start of the parameter's display text. The buffer is zeroed,
    // and text that does not begin with a number reads as 0, the off entry.
    int route(VstInt32 number)
    {
        char text[64] = {};
        plugin->getParameterDisplay(number, text);
        return std::atoi(text);
    }
    bool setChannels(int inputs, int outputs)
    {
        // The call carries two pointers: the input arrangement goes in the integer value argument
        // and the output arrangement in the pointer argument. Swapping them would exchange the two
        // channel counts.
        Arrangement in(inputs, kSpeakerArrUserDefined), out(outputs, kSpeakerArrUserDefined);
        const bool taken = plugin->dispatcher(effSetSpeakerArrangement, 0, (VstIntPtr)in.get(), out.get(), 0.0f) != 0;
        // The menus are rebuilt at idle, not during the call above, so without this line a caller
        // would still read the old entries.
        idle();
        return taken;
    }
    // The pad draws its handle (bitmap 502, pure red transparent) with its
    // top-left corner x and y of the way across and down its travel.
    bool showsHandle(const XYPad* pad, float x, float y)
    {
        CBitmap* handle = new CBitmap(502);
        const platform::Surface& h = handle->getSurface();
        const CRect at = pad->getFrameRect();
        // The handle's travel is the pad's size less the handle's: 45 - 5 = 40 across and 44 - 5 =
        // 39 down. The product is cut to a whole pixel, so 0.5 gives 20 and 19.
        const int left = (int)at.left + (int)(x * (float)(at.width() - h.width()));
        const int top = (int)at.top + (int)(y * (float)(at.height() - h.height()));
        // An empty bitmap would leave the loops nothing to compare and the answer would be true,
        // so a handle that failed to load has to count as a mismatch from the start.
        bool same = h.width() > 0;
        for (int j = 0; j < h.height(); ++j)
            for (int i = 0; i < h.width(); ++i)
                if (h.pixel(i, j) != platform::rgb(255, 0, 0) &&
                    h.pixel(i, j) != frame()->getSurface().pixel(left + i, top + j))
                    same = false;
        handle->forget();
        return same;
    }
    // What a value text must show: black text centred on white in font 6.
    static void textPlate(platform::Surface& into, const CRect& at, const char* text)
    {
        CDrawContext context(nullptr, &into);
        context.setFillColor(kWhiteCColor);
        context.fillRect(at);
        context.setFont(kNormalFontVerySmall);
        context.setFontColor(kBlackCColor);
        context.drawString(text, at, false, kCenterText);
    }
    bool showsText(const CParamDisplay* field, const char* text)
    {
        const CRect at = field->getFrameRect();
        platform::Surface expected;
        // The expected picture begins as a copy of the frame, with the text plate drawn over the
        // field. Just the field's rectangle is compared, so nothing else on the panel can affect
        // the result.
        expected.copyFrom(frame()->getSurface());
        textPlate(expected, at, text);
        for (long y = at.top; y < at.bottom; ++y)
            for (long x = at.left; x < at.right; ++x)
                if (expected.pixel((int)x, (int)y) != frame()->getSurface().pixel((int)x, (int)y))
                    return false;
        return true;
    }

    PolytapPlugin* plugin = nullptr;
    PolytapEditor* editor = nullptr;
};

// Where each control sits and which parameter it sets; how they look (order,
// styles, colours, bitmaps) is the picture PolytapEditorX11Test compares.
TEST_F(PolytapEditorTest, EveryColumnHoldsItsControlsAtTheirRectanglesAndTags)
{
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->right - rect->left, 540);
    EXPECT_EQ(rect->bottom - rect->top, 380);
    EXPECT_TRUE(plugin->getAeffect()->flags & effFlagsHasEditor);
    open();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("voice " + std::to_string(i));
        const PolytapEditor::Column& c = column(i);
        ASSERT_NE(c.container, nullptr);
        // Columns are 54 pixels wide and stand side by side, ten of them filling the 540 of the
        // panel. The rectangles in the table are relative to the container, which is why one table
        // serves every voice.
        EXPECT_EQ(c.container->getViewSize(), CRect(54 * i, 0, 54 * i + 54, 362));
        // The first of the voice's parameters. The tags below count on from it: delay + 0, volume
        // + 1, feedback + 2, sync + 3 and filter type + 4. The routing menus use numbers 0 to 19
        // instead, ten inputs and then ten outputs.
        const long v = voiceParameter(i, kDelay);
        const struct {
            CView* view;
            CRect size;
            long tag; // -1: not a control
        } table[] = {
            {c.sync, {4, 51, 50, 63}, v + 3},
            {c.input, {15, 15, 52, 28}, i},
            {c.output, {0, 347, 37, 360}, 10 + i},
            {c.delay, {9, 75, 45, 111}, v},
            {c.feedback, {9, 139, 45, 175}, v + 2},
            {c.volume, {9, 203, 45, 239}, v + 1},
            {c.delayText, {7, 114, 46, 125}, -1},
            {c.feedbackText, {7, 178, 46, 189}, -1},
            {c.volumeText, {7, 242, 46, 253}, -1},
            {c.filterType, {4, 278, 50, 292}, v + 4},
            {c.pad, {5, 295, 50, 339}, 20000 + i},
        };
        for (const auto& row : table) {
            ASSERT_NE(row.view, nullptr) << row.tag;
            EXPECT_EQ(row.view->getViewSize(), row.size) << row.tag;
            // The three value texts carry -1, so just their place is checked and not their tag or
            // listener.
            if (row.tag >= 0) {
                EXPECT_EQ(static_cast<CControl*>(row.view)->getTag(), row.tag);
                EXPECT_EQ(static_cast<CControl*>(row.view)->getListener(), editor) << row.tag;
            }
        }
        EXPECT_EQ(entries(c.filterType),
                  (std::vector<std::string>{"***", "Notch", "LowPass", "HighPass", "BandPass"}));
    }
    CHorizontalSlider* slider = editor->getMixSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getViewSize(), CRect(476, 366, 533, 379));
    EXPECT_EQ(slider->getTag(), 20);
    // Minimum on the right: 1.0 at the left end. A fresh plug-in shows program 0's mix.
    EXPECT_EQ(slider->getValue(), 0.654545f);
    plugin->setParameter(20, 1.0f);
    idle();
    // The direction is reversed: 1.0 puts the handle at the slider's left edge, 476, and 0.0 puts
    // it 55 pixels further right.
    EXPECT_EQ(slider->handleLeft(), 476);
    plugin->setParameter(20, 0.0f);
    idle();
    EXPECT_EQ(slider->handleLeft(), 476 + 55);
}

TEST_F(PolytapEditorTest, RoutingMenusListThePlacesInRouteOrderForTwoInputsAndOutputs)
{
    plugin->setProgram(0);
    open();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(entries(column(i).input), places(2, 2, true)) << i;
        EXPECT_EQ(entries(column(i).output), places(2, 2, false)) << i;
    }
    ASSERT_EQ(column(0).input->getNbEntries(), 9);
    ASSERT_EQ(column(0).output->getNbEntries(), 7);
    // "Stereo: Cross Delay": In 1 -> Out 1, In 2 -> Intern 1, Intern 1 -> Out 2.
    const long inputs[] = {1, 2, 5, 0}, outputs[] = {1, 3, 2, 0};
    // Menu positions, not parameter values. Among the nine inputs 5 is Intern 1, after the off
    // entry, two In and two Out; among the seven outputs Intern 1 is 3. The fourth voice is unused
    // and shows 0 in both menus.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(column(i).input->getCurrent(), inputs[i]) << i;
        EXPECT_EQ(column(i).output->getCurrent(), outputs[i]) << i;
        EXPECT_EQ(column(i).input->getCurrent(), route(i));
        EXPECT_EQ(column(i).output->getCurrent(), route(10 + i));
    }
}

TEST_F(PolytapEditorTest, AChoiceSetsThePlainParameterAndTheMenuShowsIt)
{
    open();
    const struct {
        int voice;
        int menu; // 0 input, 1 output, 2 filter type
        long position;
        VstInt32 parameter;
        float value;
    } cases[] = {
        {2, 1, 3, 12, 0.5f},                                  // Intern 1 of the third column's outputs
        {0, 0, 5, 0, 0.625f},                                 // Intern 1 of the inputs
        {9, 0, 4, 9, 0.5f},                                   // Out 2
        {4, 1, 6, 14, 1.0f},                                  // Intern 4
        {1, 2, 4, voiceParameter(1, kFilterType), 1.0f},      // BandPass
        {1, 2, 1, voiceParameter(1, kFilterType), 0.25f},     // Notch
        {7, 2, 0, voiceParameter(7, kFilterType), 0.0f},      // off
    };
    // A choice is stored as its position divided by the last position. Output position 3 of 0 to 6
    // gives 0.5, input position 5 of 0 to 8 gives 0.625, and filter type 1 of 0 to 4 gives 0.25.
    for (const auto& c : cases) {
        COptionMenu* menu = c.menu == 0 ? column(c.voice).input : c.menu == 1 ? column(c.voice).output
                                                                                : column(c.voice).filterType;
        choose(menu, c.position);
        EXPECT_EQ(plugin->getParameter(c.parameter), c.value) << c.parameter;
        EXPECT_EQ(menu->getCurrent(), c.position) << c.parameter;
    }
    EXPECT_TRUE(hostCalls.empty()) << "menus send nothing to the host";
    // The host setting the filter type: the menu follows; outside the entries it stays.
    COptionMenu* filter = column(3).filterType;
    const struct {
        float value;
        const char* shown;
    } host[] = {{1.0f, "BandPass"}, {0.75f, "HighPass"}, {0.5f, "LowPass"}, {0.1f, "***"}, {1.5f, "***"},
                {0.25f, "Notch"},   {-0.5f, "Notch"}};
    // The order of the entries matters. 1.5 and -0.5 lie outside the menu, so what they are
    // expected to show is what the value before them left: "***" from 0.1 and "Notch" from 0.25.
    for (const auto& h : host) {
        plugin->setParameter(voiceParameter(3, kFilterType), h.value);
        idle();
        EXPECT_STREQ(filter->getEntry(filter->getCurrent()), h.shown) << h.value;
    }
}

TEST_F(PolytapEditorTest, EveryMenuPositionRoutesToItsOwnPlaceInEveryChannelConfiguration)
{
    open();
    // Some place counts (22, 23, 41, 44) have positions whose quotient as a
    // float lies just below the true one.
    const struct {
        int inputs, outputs;
    } configurations[] = {{2, 2}, {1, 2}, {8, 8}, {9, 9}, {10, 9}, {20, 17}, {20, 20}, {0, 0}};
    for (const auto& config : configurations) {
        SCOPED_TRACE(std::to_string(config.inputs) + " in, " + std::to_string(config.outputs) + " out");
        ASSERT_TRUE(setChannels(config.inputs, config.outputs));
        COptionMenu* input = column(6).input;
        COptionMenu* output = column(6).output;
        ASSERT_EQ(entries(input), places(config.inputs, config.outputs, true));
        ASSERT_EQ(entries(output), places(config.inputs, config.outputs, false));
        // A round trip for each position: the menu turns p into a fraction and the plug-in turns
        // that back into a route. With 10 inputs and 9 outputs there are 23 places after the off
        // entry. If p / 23 came out slightly low and were simply cut, the route would be p - 1.
        for (long p = 0; p < input->getNbEntries(); ++p) {
            // Skips the popup and hands the position straight to the menu, which keeps the test to
            // the arithmetic of the choice.
            input->takeSelection(nullptr, p);
            EXPECT_EQ(route(6), p);
            EXPECT_EQ(input->getCurrent(), p);
        }
        for (long p = 0; p < output->getNbEntries(); ++p) {
            output->takeSelection(nullptr, p);
            EXPECT_EQ(route(16), p);
            EXPECT_EQ(output->getCurrent(), p);
        }
    }
}

TEST_F(PolytapEditorTest, AChangeOfChannelsRebuildsTheMenusFromTheStoredChoices)
{
    plugin->setProgram(0);
    open();
    ASSERT_TRUE(setChannels(8, 8));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(column(i).input->getNbEntries(), 21) << i;
        EXPECT_EQ(column(i).output->getNbEntries(), 13) << i;
    }
    EXPECT_EQ(entries(column(0).input), places(8, 8, true));
    // 0.125 was In 1 of 8 places; of 20 it is In 2.
    EXPECT_EQ(column(0).input->getCurrent(), 2);
    EXPECT_STREQ(column(0).input->getEntry(2), "In 2");
    // The stored fraction must survive the change of channels; its meaning alone moves with the
    // number of places: 0.125 * 8 = 1 before, and 0.125 * 20 = 2.5, cut to 2, now.
    EXPECT_EQ(plugin->getParameter(0), 0.125f);
    // 24 channels are cut to 20 and not taken: the menus stay as they are.
    EXPECT_FALSE(setChannels(24, 24));
    EXPECT_EQ(column(0).input->getNbEntries(), 21);
    // While closed nothing is rebuilt; the next opening lists the new places.
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    ASSERT_TRUE(setChannels(1, 2));
    open();
    EXPECT_EQ(entries(column(3).input), places(1, 2, true));
    EXPECT_EQ(entries(column(3).output), places(1, 2, false));
}

TEST_F(PolytapEditorTest, TheDelayTextNamesTheNotesInSyncModeAsTheKnobSweeps)
{
    open();
    ASSERT_EQ(plugin->dispatcher(effSetEditKnobMode, 0, kLinearMode, nullptr, 0.0f), 1);
    const int voice = 4;
    const PolytapEditor::Column& c = column(voice);
    plugin->setParameter(voiceParameter(voice, kDelay), 0.5f);
    idle();
    EXPECT_TRUE(showsText(c.delayText, "  28000")) << "unsynced: the samples";
    // Sync on through its button: the same value reads as a note.
    press(CPoint(54 * voice + 27, 57));
    EXPECT_EQ(plugin->getParameter(voiceParameter(voice, kSync)), 1.0f);
    // The delay has not moved from 0.5; 24 * 0.5 = 12 picks "1/4T". The text therefore has to be
    // renewed when sync changes, not just when the delay does.
    EXPECT_TRUE(showsText(c.delayText, "1/4T"));
    plugin->setParameter(voiceParameter(voice, kDelay), 0.0f);
    idle();
    EXPECT_TRUE(showsText(c.delayText, "1/256"));

    // Up by one pixel a step in linear mode: 1/150 of the range each.
    const CPoint centre(54 * voice + 27, 93);
    std::vector<CPoint> path;
    // The range takes 150 steps, so the last five push against the upper end and the value must
    // stay at 1.0. A note spans 150 / 24 = 6.25 steps, so moving one pixel at a time cannot jump
    // over any of them.
    for (int step = 1; step <= 155; ++step)
        path.push_back(CPoint(centre.h, centre.v - step));
    std::vector<bool> seen(25, false);
    int wrong = 0;
    // Drops what the press on the sync button may have recorded, so the comparison at the end sees
    // this drag alone.
    hostCalls.clear();
    press(centre, path, kLButton, [&] {
        const float delay = plugin->getParameter(voiceParameter(voice, kDelay));
        const int entry = std::min(24, (int)(24.0f * delay));
        seen[(size_t)entry] = true;
        // The text is checked in the middle of the drag, with no idle call from the test, so it
        // has to follow the knob immediately. Three messages are enough; later mismatches are
        // counted but not printed.
        if (!showsText(c.delayText, kNoteNames[entry]) && ++wrong <= 3)
            ADD_FAILURE() << "delay " << delay << " does not show " << kNoteNames[entry];
    });
    EXPECT_EQ(plugin->getParameter(voiceParameter(voice, kDelay)), 1.0f);
    EXPECT_TRUE(showsText(c.delayText, "4"));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 25);
    // The drag is bracketed for the host, and the editor's changes are no automation.
    const VstInt32 tag = voiceParameter(voice, kDelay);
    EXPECT_EQ(hostCalls, (std::vector<HostCall>{{audioMasterBeginEdit, tag}, {audioMasterEndEdit, tag}}));
}

TEST_F(PolytapEditorTest, KnobsPadsAndTheSliderChangeTheCurrentProgramAndTellTheHostOnlyOfTheDrag)
{
    plugin->setProgram(2);
    open();
    ASSERT_EQ(plugin->dispatcher(effSetEditKnobMode, 0, kLinearMode, nullptr, 0.0f), 1);
    const VstInt32 feedback = voiceParameter(0, kFeedback), volume = voiceParameter(1, kVolume);
    // The start comes from the program, so the expected result is worked out from it: 20 pixels up
    // add 20 / 150, about 0.133. Linear mode is needed for this, as it makes the vertical distance
    // alone decide the change.
    const float before = plugin->getParameter(feedback);
    press(CPoint(27, 157), {CPoint(27, 147), CPoint(27, 137)});                // feedback of voice 1: 20 px up
    press(CPoint(54 + 27, 221), {CPoint(54 + 27, 231), CPoint(54 + 27, 251)}); // volume of voice 2: to 0
    EXPECT_NEAR(plugin->getParameter(feedback), before + 20.0f / 150.0f, 1e-5f);
    // Here 30 pixels down take off 30 / 150 = 0.2. The expected 0.80 holds because this voice's
    // volume is 1.0 in program 2.
    EXPECT_NEAR(plugin->getParameter(volume), 1.0f - 30.0f / 150.0f, 1e-5f);
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", (double)plugin->getParameter(feedback));
    EXPECT_TRUE(showsText(column(0).feedbackText, text)) << text;
    EXPECT_TRUE(showsText(column(1).volumeText, "0.80"));

    // The pad of voice 3: cutoff 0.25 and resonance 1/3, then a control-click to the middle.
    const VstInt32 cutoff = voiceParameter(2, kCutoff), resonance = voiceParameter(2, kResonance);
    press(CPoint(108 + 5, 295), {CPoint(108 + 15, 308)});
    EXPECT_EQ(plugin->getParameter(cutoff), 0.25f);
    EXPECT_FLOAT_EQ(plugin->getParameter(resonance), 13.0f / 39.0f);
    press(CPoint(108 + 40, 300), {}, kLButton | kControl);
    EXPECT_EQ(plugin->getParameter(cutoff), 0.5f);
    EXPECT_EQ(plugin->getParameter(resonance), 0.5f);

    // The slider: its left end is dry only.
    press(CPoint(477, 372));
    EXPECT_EQ(plugin->getParameter(20), 1.0f);

    // Knobs and slider name their parameter; a pad names its cutoff and resonance.
    const std::vector<HostCall> expected = {
        {audioMasterBeginEdit, feedback}, {audioMasterEndEdit, feedback},   {audioMasterBeginEdit, volume},
        {audioMasterEndEdit, volume},     {audioMasterBeginEdit, cutoff},   {audioMasterBeginEdit, resonance},
        {audioMasterEndEdit, cutoff},     {audioMasterEndEdit, resonance},  {audioMasterBeginEdit, 20},
        {audioMasterEndEdit, 20}};
    // The order counts as well: a pad opens both of its parameters before it closes either. The
    // control-click leaves no entry, and automate calls would make the lists differ, since the
    // callback records those too.
    EXPECT_EQ(hostCalls, expected);

    // Every change went into program 2 and comes back with it.
    const float values[] = {plugin->getParameter(feedback), plugin->getParameter(volume), 0.5f, 0.5f, 1.0f};
    // The values were read above, before the switch. Going to another program and back shows that
    // the edits were written into program 2 itself and not just into the current state.
    plugin->setProgram(3);
    plugin->setProgram(2);
    const VstInt32 numbers[] = {feedback, volume, cutoff, resonance, 20};
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(plugin->getParameter(numbers[n]), values[n]) << numbers[n];
    // Two program changes have passed with no idle between them; this one call must bring the
    // controls to the values now in force.
    idle();
    EXPECT_TRUE(showsHandle(column(2).pad, 0.5f, 0.5f));
    EXPECT_EQ(column(0).feedback->getValue(), values[0]);
}

TEST_F(PolytapEditorTest, ControlsFollowTheHostWhileOpenAndTakeTheValuesAgainWhenReopened)
{
    plugin->setParameter(voiceParameter(5, kVolume), 0.25f); // closed: nothing to show it
    open();
    const PolytapEditor::Column& c = column(5);
    EXPECT_EQ(c.volume->getValue(), 0.25f);
    EXPECT_FALSE(frame()->isDirty());
    const struct {
        VstInt32 number;
        float value;
        std::function<bool()> shown;
    } cases[] = {
        {5, 0.75f, [&] { return c.input->getCurrent() == 6; }},
        {15, 0.5f, [&] { return c.output->getCurrent() == 3; }},
        {20, 0.25f, [&] { return editor->getMixSlider()->getValue() == 0.25f; }},
        {voiceParameter(5, kDelay), 0.5f, [&] { return c.delay->getValue() == 0.5f && showsText(c.delayText, "  28000"); }},
        {voiceParameter(5, kVolume), 0.5f, [&] { return c.volume->getValue() == 0.5f && showsText(c.volumeText, "0.50"); }},
        {voiceParameter(5, kFeedback), 0.3f, [&] { return showsText(c.feedbackText, "0.30"); }},
        {voiceParameter(5, kSync), 1.0f, [&] { return c.sync->getValue() == 1.0f && showsText(c.delayText, "1/4T"); }},
        {voiceParameter(5, kCutoff), 1.0f,
         [&] { return showsHandle(c.pad, 1.0f, plugin->getParameter(voiceParameter(5, kResonance))); }},
        {voiceParameter(5, kResonance), 0.0f, [&] { return showsHandle(c.pad, 1.0f, 0.0f); }},
    };
    // The cases build on one another and must keep their order. The sync case expects "1/4T"
    // because the delay was set to 0.5 earlier, and the resonance case expects the pad's x to be
    // still at 1.0 from the cutoff case.
    for (const auto& k : cases) {
        plugin->setParameter(k.number, k.value);
        idle();
        EXPECT_TRUE(k.shown()) << k.number;
        // One idle call has to both update and draw the control; a frame still dirty here would
        // mean that something was marked for drawing again afterwards.
        EXPECT_FALSE(frame()->isDirty()) << k.number;
    }
    // Modulator parameters and numbers beyond the layout have no control.
    platform::Surface before;
    before.copyFrom(frame()->getSurface());
    // These have no view to update, and -1 and 5000 would be out of bounds as an index. Such
    // numbers must be passed over without touching a single pixel.
    for (VstInt32 number : {91, 150, 240, 241, 5000, -1})
        plugin->setParameter(number, 1.0f);
    idle();
    const platform::Surface& after = frame()->getSurface();
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            ASSERT_EQ(after.pixel(x, y), before.pixel(x, y)) << x << "," << y;

    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(column(5).volume, nullptr);
    // Set while there are no controls to receive them. The next opening must read the plug-in's
    // present values, not the ones shown before the close; for the input menu, 0.125 of 8 places
    // is position 1.
    plugin->setParameter(voiceParameter(5, kVolume), 0.9f);
    plugin->setParameter(5, 0.125f);
    open();
    EXPECT_EQ(column(5).volume->getValue(), 0.9f);
    EXPECT_TRUE(showsText(column(5).volumeText, "0.90"));
    EXPECT_EQ(column(5).input->getCurrent(), 1);
    idle();
    EXPECT_TRUE(showsHandle(column(5).pad, 1.0f, 0.0f));
    // Nothing in this test used the mouse, so no edit or automate call may exist: values that
    // arrive from the host must not be sent back to it.
    EXPECT_TRUE(hostCalls.empty());
}
