// The equaliser's editor on a windowless frame, inside an EqualiserEdit as the
// library makes it: controls following parameters and programs, the value
// fields' texts, the scale switch, and what a drag tells the host.
#include <gtest/gtest.h>

#include <vector>

#include "equaliser/EqualiserEdit.h"
#include "equaliser/editor/EqualiserEditor.h"
#include "equaliser/editor/ResponseView.h"
#include "equaliser/tests/Programs.h"
#include "shell/kit/DrawContext.h"
#include "shell/kit/Frame.h"
#include "shell/kit/tests/DragPath.h"

namespace {

// One edit notification as the host received it. The value is the callback's opt argument, and the
// tests read it just for automate calls.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    float value;
};
// Global because the host callback is a plain function with no pointer to the fixture. SetUp
// empties it, so each test counts its own calls.
std::vector<HostCall> calls;

// Plays the host. It answers the version query with 2400 and everything else with 0, and records
// the three edit opcodes in order of arrival. An empty list therefore means that no edit was
// reported, not that the plug-in never called.
VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        calls.push_back({opcode, index, opt});
    return 0;
}

// Twelve values indexed like the parameters: gain, frequency, Q and switch for the low band, then
// for mid and high. The row index is the one passed to effSetProgram.
const float (&kTelephoneVox)[12] = equaliser_test::kPrograms[3];

} // namespace

// Drives the editor through the effect's dispatcher as a host would. The editor starts closed, so
// a test can change parameters first and then call open().
class EqualiserEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        effect = new EqualiserEdit(host);
        // The pointer is borrowed: TearDown deletes the effect alone.
        editor = static_cast<EqualiserEditor*>(effect->getEditor());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override { delete effect; }

    // Opens without a parent window, then idles once so that pending redraws are painted before a
    // test reads the picture.
    void open()
    {
        ASSERT_EQ(effect->dispatcher(effEditOpen, 0, 0, nullptr, 0.0f), 1);
        idle();
    }
    void idle() { effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f); }
    // The live surface, not a snapshot. A test that compares before and after must take a copy
    // with copyFrom, and must not call this once the editor is closed, when getFrame() is null.
    const platform::Surface& picture() { return editor->getFrame()->getSurface(); }
    // Compares a rectangle whose right and bottom edges are excluded. It has to lie inside both
    // surfaces, as the coordinates are not clipped here.
    static bool samePixels(const platform::Surface& a, const platform::Surface& b, const CRect& r)
    {
        for (long y = r.top; y < r.bottom; ++y)
            for (long x = r.left; x < r.right; ++x)
                if (a.pixel((int)x, (int)y) != b.pixel((int)x, (int)y))
                    return false;
        return true;
    }
    // The sizes are compared first, so the pixel loop never runs over surfaces of different
    // extent.
    static bool samePicture(const platform::Surface& a, const platform::Surface& b)
    {
        return a.width() == b.width() && a.height() == b.height() && samePixels(a, b, CRect(0, 0, a.width(), a.height()));
    }
    // The picture with only the given rectangles allowed to differ.
    static bool sameOutside(const platform::Surface& a, const platform::Surface& b, std::vector<CRect> allowed)
    {
        // Walks the extent of the first surface, so the second must be at least as large. A pixel
        // in any allowed rectangle is skipped, and overlapping rectangles do no harm.
        for (long y = 0; y < a.height(); ++y)
            for (long x = 0; x < a.width(); ++x) {
                bool free = false;
                for (const CRect& r : allowed)
                    free = free || r.pointInside(CPoint(x, y));
                if (!free && a.pixel((int)x, (int)y) != b.pixel((int)x, (int)y))
                    return false;
            }
        return true;
    }
    // Presses a button and plays a whole drag; an empty path makes it a plain click. Tests call
    // idle() afterwards, before looking at the picture.
    void press(const CPoint& where, std::vector<CPoint> path = {}, long buttons = kLButton)
    {
        DragPath drag(where, std::move(path));
        // The frame must have the source before mouseDown, which takes the drag's positions from
        // it, and must lose it afterwards because the drag object dies with this function.
        editor->getFrame()->setPointerSource(&drag);
        editor->getFrame()->mouseDown(where, buttons);
        editor->getFrame()->setPointerSource(nullptr);
    }

    EqualiserEdit* effect = nullptr;
    EqualiserEditor* editor = nullptr;
};

// Checks the layout by formula: a tag's quotient by 4 is the band's column, its remainder the row.
// Tag 6 gives column 1, row 2, so its knob is at (97, 227, 133, 263) and its field at (136, 249,
// 174, 257).
TEST_F(EqualiserEditorTest, OpensWithEveryControlAtItsPlaceAndValue)
{
    ERect* rect = nullptr;
    ASSERT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->right, 273);
    EXPECT_EQ(rect->bottom, 283);
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);
    // Set before opening, so the controls have to pick up the current values when they are made,
    // not just follow later changes.
    effect->setParameter(1, 0.75f);
    open();
    ASSERT_TRUE(editor->isOpened());
    // Where each control sits and what it holds; the picture is test_editor_x11.py's.
    for (long tag : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        CControl* knob = editor->controlOf(tag);
        ASSERT_NE(knob, nullptr) << tag;
        EXPECT_EQ(knob->getTag(), tag);
        const long c = tag / 4, row = tag % 4;
        const long top = row == 0 ? 147 : row == 1 ? 187 : 227;
        EXPECT_EQ(knob->getViewSize(), CRect(8 + 89 * c, top, 44 + 89 * c, top + 36)) << tag;
        EXPECT_EQ(knob->getValue(), effect->getParameter((VstInt32)tag));
        CParamDisplay* field = editor->fieldOf(tag);
        ASSERT_NE(field, nullptr) << tag;
        const long fieldTop = row == 0 ? 169 : row == 1 ? 208 : 249;
        EXPECT_EQ(field->getViewSize(), CRect(47 + 89 * c, fieldTop, 85 + 89 * c, fieldTop + 8)) << tag;
        EXPECT_EQ(field->getValue(), effect->getDisplayValue((VstInt32)tag));
    }
    // The frequency follows the square of the parameter: 0.75 squared is 0.5625, which gives
    // 200.0625 Hz.
    EXPECT_FLOAT_EQ(editor->fieldOf(1)->getValue(), 33.0f + 297.0f * 0.5625f);
    for (long c = 0; c < 3; ++c) {
        ASSERT_NE(editor->controlOf(4 * c + 3), nullptr);
        EXPECT_EQ(editor->controlOf(4 * c + 3)->getViewSize(), CRect(18 + 89 * c, 126, 32 + 89 * c, 140));
    }
    ASSERT_NE(editor->getScaleSwitch(), nullptr);
    EXPECT_EQ(editor->getScaleSwitch()->getViewSize(), CRect(5, 5, 31, 119));
    // The tag lies beyond the twelve parameters, 0 to 11, so it cannot be mistaken for one of
    // them.
    EXPECT_EQ(editor->getScaleSwitch()->getTag(), 14);
    ASSERT_NE(editor->getResponseView(), nullptr);
    EXPECT_EQ(editor->getResponseView()->getViewSize(), CRect(32, 8, 266, 116));
    EXPECT_EQ(editor->getResponseView()->getScaleHalf(), 25.0f);
}

TEST_F(EqualiserEditorTest, HostChangesReachTheControlsOnlyWhileOpen)
{
    effect->setParameter(4, 1.0f); // closed: nothing to touch, and nothing breaks
    effect->setParameter(14, 1.0f);
    open();
    EXPECT_EQ(editor->controlOf(4)->getValue(), 1.0f);
    // Gain in decibels is 48 times the distance from 0.5, so 1.0 shows as 24.
    EXPECT_EQ(editor->fieldOf(4)->getValue(), 24.0f);
    EXPECT_EQ(editor->getScaleSwitch()->getValue(), 0.0f); // always opens narrow
    const platform::Surface before = [&] {
        platform::Surface copy;
        copy.copyFrom(picture());
        return copy;
    }();
    effect->dispatcher(effSetProgram, 0, 3, nullptr, 0.0f);
    idle();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(editor->controlOf(i)->getValue(), kTelephoneVox[i]) << i;
        if (editor->fieldOf(i)) {
            EXPECT_EQ(editor->fieldOf(i)->getValue(), effect->getDisplayValue(i)) << i;
        }
    }
    // The single idle call has to repaint everything the program change touched.
    EXPECT_FALSE(editor->getFrame()->isDirty());
    EXPECT_FALSE(samePixels(before, picture(), CRect(34, 10, 264, 114))) << "the curve follows";
    EXPECT_FALSE(samePixels(before, picture(), CRect(47, 169, 85, 177))) << "the low gain field";
    EXPECT_TRUE(calls.empty()) << "a host's change is not sent back";
}

// Each expected field is painted on a copy of the current picture and then compared within its own
// rectangle, so text, font, colours and centring are tested together.
TEST_F(EqualiserEditorTest, ValueFieldsShowTheirFormatsCentredInBlackOnWhite)
{
    open();
    // Whether the field shows the text as drawn by hand in its font and colours.
    auto fieldShows = [&](long index, const char* text) {
        const CRect at = editor->fieldOf(index)->getViewSize();
        platform::Surface expected;
        expected.copyFrom(picture());
        CDrawContext context(nullptr, &expected);
        context.setFillColor(kWhiteCColor);
        context.fillRect(at);
        // The frequency fields, with remainder 1, use the smaller font.
        context.setFont(index % 4 == 1 ? kNormalFontSmaller : kNormalFontSmall);
        context.setFontColor(kBlackCColor);
        context.drawString(text, at);
        return samePixels(expected, picture(), at);
    };
    // 107.25 Hz loses its fraction and is padded to five places, the width that 15000 fills. The
    // leading spaces matter because they shift the centred text.
    EXPECT_TRUE(fieldShows(1, "  107Hz"));
    EXPECT_TRUE(fieldShows(0, "0.0 dB"));
    EXPECT_TRUE(fieldShows(2, "0.650"));
    // Shows that the comparison can fail: the Q field needs its third decimal.
    EXPECT_FALSE(fieldShows(2, "0.65"));
    effect->setParameter(8, 0.0f);
    effect->setParameter(9, 1.0f);
    idle();
    EXPECT_TRUE(fieldShows(8, "-24.0 dB"));
    EXPECT_TRUE(fieldShows(9, "15000Hz"));
}

TEST_F(EqualiserEditorTest, AKnobDragSetsTheParameterAndTellsTheHost)
{
    effect->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f); // Bass Boost: the low band is on
    open();
    ASSERT_EQ(effect->dispatcher(effSetEditKnobMode, 0, kLinearMode, nullptr, 0.0f), 1);
    platform::Surface before;
    before.copyFrom(picture());
    // The low gain knob, 30 pixels down: 0.9 - 0.2.
    press(CPoint(26, 165), {CPoint(26, 175), CPoint(26, 185), CPoint(26, 195)});
    idle();
    EXPECT_NEAR(effect->getParameter(0), 0.7f, 1e-5f);
    EXPECT_NEAR(editor->controlOf(0)->getValue(), 0.7f, 1e-5f);
    EXPECT_NEAR(editor->fieldOf(0)->getValue(), 48.0f * 0.2f, 1e-4f);
    // One begin, one automate for each of the three path points, and one end.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(calls.front().index, 0);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(calls[i].opcode, audioMasterAutomate);
        EXPECT_EQ(calls[i].index, 0);
        // Each value must be strictly lower than the one before, the first lower than the
        // program's 0.9, so every step of the drag reaches the host.
        EXPECT_LT(calls[i].value, i == 1 ? 0.9f : calls[i - 1].value);
    }
    EXPECT_EQ(calls.back().opcode, audioMasterEndEdit);
    // The knob, its field and the curve changed; the rest of the panel did not.
    const CRect knob(8, 147, 44, 183), field(47, 169, 85, 177), display(32, 8, 266, 116);
    EXPECT_FALSE(samePixels(before, picture(), knob));
    EXPECT_FALSE(samePixels(before, picture(), field));
    EXPECT_FALSE(samePixels(before, picture(), display));
    // The curve can only change because the low band is on, which is why this program was chosen.
    EXPECT_TRUE(sameOutside(before, picture(), {knob, field, display}));
}

TEST_F(EqualiserEditorTest, TheScaleSwitchChangesOnlyTheDisplay)
{
    effect->dispatcher(effSetProgram, 0, 4, nullptr, 0.0f);
    open();
    platform::Surface narrow;
    narrow.copyFrom(picture());
    float values[12];
    for (int i = 0; i < 12; ++i)
        values[i] = effect->getParameter(i);

    // A click toggles the switch: this one goes to wide, the same click further down goes back to
    // narrow.
    press(CPoint(18, 60));
    idle();
    EXPECT_EQ(editor->getScaleSwitch()->getValue(), 1.0f);
    EXPECT_EQ(editor->getResponseView()->getScaleHalf(), 50.0f);
    EXPECT_EQ(editor->getResponseView()->getScaleSpan(), 100.0f);
    EXPECT_FALSE(samePixels(narrow, picture(), CRect(32, 8, 266, 116)));
    EXPECT_TRUE(sameOutside(narrow, picture(), {CRect(5, 5, 31, 119), CRect(32, 8, 266, 116)}));

    press(CPoint(18, 60));
    idle();
    EXPECT_EQ(editor->getResponseView()->getScaleHalf(), 25.0f);
    // Pixel for pixel the first picture, so switching leaves no trace in the display or the panel.
    EXPECT_TRUE(samePicture(narrow, picture()));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(effect->getParameter(i), values[i]) << i;
    EXPECT_EQ(effect->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 4);
    EXPECT_TRUE(calls.empty()) << "the scale is no parameter of the host's";
}

// Closing destroys the frame and its controls, so the picture to compare with is a copy taken
// before the click on the scale switch.
TEST_F(EqualiserEditorTest, ClosingAndReopeningGivesTheSamePicture)
{
    effect->dispatcher(effSetProgram, 0, 2, nullptr, 0.0f);
    open();
    platform::Surface first;
    first.copyFrom(picture());
    press(CPoint(18, 60)); // wide scale, forgotten on close
    idle();
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(editor->isOpened());
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->controlOf(0), nullptr);
    // The parameter is changed and restored with no controls to update, so the reopened picture
    // should equal the first.
    const float low = effect->getParameter(0);
    effect->setParameter(0, 0.3f); // while closed, and back
    effect->setParameter(0, low);
    open();
    EXPECT_TRUE(samePicture(first, picture()));
    EXPECT_EQ(editor->getResponseView()->getScaleHalf(), 25.0f);
}
