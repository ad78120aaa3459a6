// The kit's controls on a windowless frame: what they show for a value and
// how presses and drags change it.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "KitFixture.h"

using namespace kittest;

namespace {

constexpr long kKnobLeft = 20, kKnobTop = 30;
// The knob's centre in frame coordinates (a 36 x 36 knob).
constexpr long kCentreH = kKnobLeft + 18, kCentreV = kKnobTop + 18;

} // namespace

class KnobTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        strip = bandedBitmap(36, 36, 151);
        knob = new CAnimKnob(CRect(kKnobLeft, kKnobTop, kKnobLeft + 36, kKnobTop + 36), editor, 3, 151, 36, strip);
        strip->forget();
        frame->addView(knob);
        frame->idle();
    }
    long shownFrame()
    {
        frame->idle();
        return bandAt(kKnobLeft + 18, kKnobTop + 18);
    }
    void drag(const CPoint& from, std::vector<ScriptedPointer::Step> steps, long buttons = kLButton)
    {
        press(from, buttons, std::move(steps));
    }
    CBitmap* strip = nullptr;
    CAnimKnob* knob = nullptr;
};

TEST_F(KnobTest, ShowsTheStripFrameOfItsValue)
{
    const struct {
        float value;
        long frame;
    } cases[] = {{0.0f, 0}, {1.0f, 150}, {0.5f, 75}, {0.1f, 15}, {0.333f, 50}, {0.9966f, 149}, {-0.5f, 0}, {3.0f, 150}};
    for (const auto& c : cases) {
        knob->setValue(c.value);
        EXPECT_EQ(shownFrame(), c.frame) << "value " << c.value;
        // The whole knob shows that one frame and nothing around it is touched.
        EXPECT_EQ(bandAt(kKnobLeft, kKnobTop), c.frame);
        EXPECT_EQ(bandAt(kKnobLeft + 35, kKnobTop + 35), c.frame);
        EXPECT_EQ(bandAt(kKnobLeft - 1, kKnobTop), -1);
        EXPECT_EQ(bandAt(kKnobLeft, kKnobTop + 36), -1);
    }
}

TEST_F(KnobTest, CircularModeFollowsTheAngleClockwiseFromLowerLeft)
{
    ASSERT_EQ(editor->setKnobMode(kCircularMode), 1);
    knob->setValue(0.2f);
    // Pressed straight above the centre: the middle of the sweep at once.
    drag(CPoint(kCentreH, kKnobTop), {});
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5f);
    const struct {
        CPoint at;
        float value;
    } cases[] = {
        {CPoint(kCentreH + 30, kCentreV), 225.0f / 270.0f},     // right: three quarters of the sweep
        {CPoint(kCentreH - 30, kCentreV), 45.0f / 270.0f},      // left
        {CPoint(kCentreH - 20, kCentreV + 20), 0.0f},           // lower left: the start
        {CPoint(kCentreH + 20, kCentreV + 20), 1.0f},           // lower right: the end
        {CPoint(kCentreH + 3, kCentreV + 40), 1.0f},            // below, right of the gap: nearer the end
        {CPoint(kCentreH - 3, kCentreV + 40), 0.0f},            // below, left of the gap
    };
    for (const auto& c : cases) {
        drag(CPoint(kCentreH, kKnobTop), {{c.at, 0}});
        EXPECT_NEAR(knob->getValue(), c.value, 1e-5f) << c.at.h << "," << c.at.v;
    }
}

TEST_F(KnobTest, RelativeCircularModeTurnsByTheAngleTravelled)
{
    ASSERT_EQ(editor->setKnobMode(kRelativCircularMode), 1);
    knob->setValue(0.25f);
    // The press itself changes nothing; a quarter turn clockwise adds 90 of 270 degrees.
    drag(CPoint(kCentreH, kCentreV - 10), {{CPoint(kCentreH, kCentreV - 30), kLButton},
                                           {CPoint(kCentreH + 30, kCentreV - 30), kLButton},
                                           {CPoint(kCentreH + 30, kCentreV), 0}});
    EXPECT_NEAR(knob->getValue(), 0.25f + 1.0f / 3.0f, 1e-4f);
    // Three quarter turns anticlockwise: held at the minimum, whatever the angle.
    drag(CPoint(kCentreH + 10, kCentreV), {{CPoint(kCentreH, kCentreV - 30), kLButton},
                                           {CPoint(kCentreH - 30, kCentreV), kLButton},
                                           {CPoint(kCentreH, kCentreV + 30), 0}});
    EXPECT_EQ(knob->getValue(), 0.0f);
}

TEST_F(KnobTest, LinearModeMovesWithRightAndUpAndShiftMakesItFine)
{
    ASSERT_EQ(editor->setKnobMode(kLinearMode), 1);
    knob->setValue(0.5f);
    drag(CPoint(30, 40), {{CPoint(45, 40), kLButton}, {CPoint(45, 25), 0}});
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-5f); // 30 pixels of 150
    drag(CPoint(30, 40), {{CPoint(30, 100), 0}});
    EXPECT_NEAR(knob->getValue(), 0.3f, 1e-5f);
    drag(CPoint(30, 40), {{CPoint(60, 40), kLButton | kShift}, {CPoint(90, 40), kLButton | kShift}, {CPoint(90, 40), 0}},
         kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.34f, 1e-5f); // 60 fine pixels: a tenth of the speed
    drag(CPoint(30, 40), {{CPoint(30, -400), 0}});
    EXPECT_EQ(knob->getValue(), 1.0f);
}

TEST_F(KnobTest, DragIsBracketedByBeginAndEditReachingTheHost)
{
    ASSERT_EQ(editor->setKnobMode(kLinearMode), 1);
    knob->setValue(0.5f);
    drag(CPoint(30, 40), {{CPoint(30, 40), kLButton}, {CPoint(45, 40), kLButton}, {CPoint(60, 40), 0}});
    ASSERT_EQ(editor->changes.size(), 2u); // a round without movement tells nobody
    EXPECT_NEAR(editor->changes[1].value, 0.7f, 1e-5f);
    ASSERT_EQ(hostCalls().size(), 4u);
    EXPECT_EQ(hostCalls().front(), (HostCall{audioMasterBeginEdit, 3, 0.0f}));
    EXPECT_EQ(hostCalls()[1].opcode, audioMasterAutomate);
    EXPECT_NEAR(hostCalls()[2].value, 0.7f, 1e-5f);
    EXPECT_EQ(hostCalls().back(), (HostCall{audioMasterEndEdit, 3, 0.0f}));
    EXPECT_NEAR(effect->values[3], 0.7f, 1e-5f);
    // The listener redrew the knob at once.
    EXPECT_FALSE(knob->isDirty());
    EXPECT_EQ(bandAt(kCentreH, kCentreV), knob->frameFor(knob->getValue()));
}

TEST_F(KnobTest, ControlClickReturnsToTheDefaultAndOtherButtonsDoNothing)
{
    ASSERT_EQ(editor->setKnobMode(kLinearMode), 1);
    knob->setValue(0.9f);
    knob->setDefaultValue(0.25f);
    press(CPoint(30, 40), kLButton | kControl);
    EXPECT_EQ(knob->getValue(), 0.25f);
    EXPECT_EQ(hostCalls().size(), 3u);
    hostCalls().clear();
    press(CPoint(30, 40), kRButton);
    press(CPoint(30, 40), kLButton | kControl | kShift, {{CPoint(30, 40), 0}});
    EXPECT_EQ(knob->getValue(), 0.25f);
    EXPECT_EQ(hostCalls().size(), 2u); // a shifted control-click is an ordinary press: begin and end only
}

TEST_F(KitTest, OnOffButtonShowsItsHalvesAndAClickToggles)
{
    CBitmap* halves = bandedBitmap(14, 14, 2);
    COnOffButton* button = new COnOffButton(CRect(50, 60, 64, 74), editor, 7, halves);
    halves->forget();
    frame->addView(button);
    const struct {
        float value;
        long half;
    } cases[] = {{0.0f, 0}, {1.0f, 1}, {0.3f, 1}, {0.0f, 0}};
    for (const auto& c : cases) {
        button->setValue(c.value);
        frame->idle();
        EXPECT_EQ(bandAt(50, 60), c.half) << c.value;
        EXPECT_EQ(bandAt(63, 73), c.half) << c.value;
    }
    press(CPoint(55, 65), kLButton);
    EXPECT_EQ(button->getValue(), 1.0f);
    EXPECT_EQ(bandAt(57, 67), 1);
    press(CPoint(55, 65), kLButton);
    EXPECT_EQ(button->getValue(), 0.0f);
    press(CPoint(55, 65), kRButton);
    EXPECT_EQ(button->getValue(), 0.0f);
    ASSERT_EQ(editor->changes.size(), 2u);
    EXPECT_EQ(editor->changes[0].value, 1.0f);
    // A switch is no drag: the host hears the changes only.
    ASSERT_EQ(hostCalls().size(), 2u);
    EXPECT_EQ(hostCalls()[0], (HostCall{audioMasterAutomate, 7, 1.0f}));
}

class SliderTest : public KitTest {
protected:
    CHorizontalSlider* addSlider(long style)
    {
        CBitmap* back = plainBitmap(57, 13, platform::rgb(1, 2, 3));
        CBitmap* handle = plainBitmap(2, 13, platform::rgb(200, 200, 0));
        CHorizontalSlider* slider =
            new CHorizontalSlider(CRect(100, 100, 157, 113), editor, 20, CPoint(0, 0), 57, handle, back, CPoint(0, 0), style);
        back->forget();
        handle->forget();
        slider->setDrawTransparentHandle(false);
        frame->addView(slider);
        return slider;
    }
    // The left edge of the handle as drawn.
    long drawnHandle()
    {
        frame->idle();
        for (long x = 100; x < 157; ++x)
            if (pixelAt(x, 106) == platform::rgb(200, 200, 0))
                return x - 100;
        return -1;
    }
};

TEST_F(SliderTest, RightStylePutsTheMinimumAtTheRightEnd)
{
    CHorizontalSlider* right = addSlider(kRight);
    const struct {
        float value;
        long left;
    } cases[] = {{0.0f, 55}, {1.0f, 0}, {0.5f, 28}, {0.2f, 44}};
    for (const auto& c : cases) {
        right->setValue(c.value);
        EXPECT_EQ(drawnHandle(), c.left) << c.value;
    }
    right->setValue(0.2f);
    frame->removeView(right);
    CHorizontalSlider* left = addSlider(kLeft);
    left->setValue(0.2f);
    EXPECT_EQ(drawnHandle(), 11);
}

TEST_F(SliderTest, DraggingTowardsTheLeftRaisesARightStyleSlider)
{
    CHorizontalSlider* slider = addSlider(kRight);
    slider->setValue(0.0f);
    // Taken beside the handle: its middle jumps under the pointer, then follows it.
    press(CPoint(100 + 29, 105), kLButton, {{CPoint(100 + 29, 105), kLButton}, {CPoint(100 - 20, 105), 0}});
    EXPECT_EQ(slider->getValue(), 1.0f);
    ASSERT_GE(editor->changes.size(), 2u);
    EXPECT_NEAR(editor->changes[0].value, 1.0f - 28.0f / 55.0f, 1e-5f);
    EXPECT_EQ(hostCalls().front(), (HostCall{audioMasterBeginEdit, 20, 0.0f}));
    EXPECT_EQ(hostCalls().back(), (HostCall{audioMasterEndEdit, 20, 0.0f}));
    // Taken by the handle itself at its right pixel: it keeps that grip.
    press(CPoint(101, 105), kLButton, {{CPoint(101 + 11, 105), 0}});
    EXPECT_NEAR(slider->getValue(), 1.0f - 11.0f / 55.0f, 1e-5f);
}

class MenuTest : public KitTest {
protected:
    COptionMenu* addMenu(const CRect& at, std::initializer_list<const char*> entries)
    {
        COptionMenu* menu = new COptionMenu(at, editor, 5, nullptr, kNoFrame | kShadowText);
        menu->setFont(kNormalFontVerySmall);
        for (const char* entry : entries)
            EXPECT_TRUE(menu->addEntry(entry));
        frame->addView(menu);
        return menu;
    }
};

TEST_F(MenuTest, PositionsOutsideTheEntriesAreIgnored)
{
    COptionMenu* menu = addMenu(CRect(10, 10, 60, 23), {"***", "Notch", "LowPass"});
    EXPECT_EQ(menu->getNbEntries(), 3);
    EXPECT_STREQ(menu->getEntry(1), "Notch");
    EXPECT_EQ(menu->getEntry(3), nullptr);
    const struct {
        float position;
        long current;
    } cases[] = {{1.0f, 1}, {3.0f, 1}, {-1.0f, 1}, {2.7f, 2}, {2.999f, 2}, {NAN, 2}, {0.0f, 0}, {1e9f, 0}};
    for (const auto& c : cases) {
        menu->setValue(c.position);
        EXPECT_EQ(menu->getCurrent(), c.current) << c.position;
    }
    menu->removeAllEntry();
    EXPECT_EQ(menu->getNbEntries(), 0);
    menu->setValue(0.0f);
    EXPECT_EQ(menu->getEntry(0), nullptr);
    // Entries are kept up to the text room, whatever their length.
    const std::string longText(400, 'x');
    menu->addEntry(longText.c_str());
    EXPECT_EQ(std::strlen(menu->getEntry(0)), (size_t)CParamDisplay::kTextRoom - 1);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(menu->addEntry("Intern"));
    EXPECT_EQ(menu->getNbEntries(), 41);
}

TEST_F(MenuTest, AClickOpensTheListAndAChoiceSetsThePosition)
{
    COptionMenu* menu = addMenu(CRect(10, 10, 60, 23), {"***", "Notch", "LowPass", "HighPass", "BandPass"});
    press(CPoint(20, 15), kLButton);
    CPopupList* list = menu->getPopup();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(frame->getFocusView(), menu);
    const CRect at = list->getRect();
    EXPECT_EQ(at.top, 23); // below the menu
    EXPECT_EQ(at.left, 10);
    EXPECT_GE(at.width(), 50);
    EXPECT_EQ(list->getColumns(), 1);
    const long row = (at.height() - 2) / 5;
    EXPECT_GT(row, 8);
    // The list shows its entries: some ink in every row.
    const platform::Surface& pixels = list->getSurface();
    for (long i = 0; i < 5; ++i) {
        bool ink = false;
        for (long y = 1 + i * row; y < 1 + (i + 1) * row; ++y)
            for (long x = 10; x < pixels.width() - 1; ++x)
                ink = ink || pixels.pixel((int)x, (int)y) != pixels.pixel(2, 1 + (int)(i * row));
        EXPECT_TRUE(ink) << "row " << i;
    }
    list->press(CPoint(15, 1 + 4 * row + row / 2), true);
    EXPECT_EQ(menu->getPopup(), nullptr);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(menu->getCurrent(), 4);
    ASSERT_EQ(editor->changes.size(), 1u);
    EXPECT_EQ(editor->changes[0].value, 4.0f);
    // A press on the frame outside the list closes it and changes nothing,
    // and so do presses outside it, on its border and with another button.
    const struct {
        const char* what;
        void (*close)(CFrame*, CPopupList*);
    } closings[] = {
        {"frame", [](CFrame* f, CPopupList*) { f->mouseDown(CPoint(150, 140), kLButton); }},
        {"outside", [](CFrame*, CPopupList* l) { l->press(CPoint(-3, 5), true); }},
        {"border", [](CFrame*, CPopupList* l) { l->press(CPoint(0, 0), true); }},
        {"right button", [](CFrame*, CPopupList* l) { l->press(CPoint(15, 5), false); }},
        {"escape", [](CFrame*, CPopupList* l) { EXPECT_TRUE(l->key(platform::kVkEscape)); }},
    };
    for (const auto& c : closings) {
        press(CPoint(20, 15), kLButton);
        ASSERT_NE(menu->getPopup(), nullptr) << c.what;
        c.close(frame, menu->getPopup());
        EXPECT_EQ(menu->getPopup(), nullptr) << c.what;
        EXPECT_EQ(frame->getFocusView(), nullptr) << c.what;
    }
    EXPECT_EQ(menu->getCurrent(), 4);
    EXPECT_EQ(editor->changes.size(), 1u);
    // Menus send no begin and end edit.
    EXPECT_EQ(hostCalls().size(), 1u);
}

TEST_F(MenuTest, KeysOfTheFrameMoveThroughTheListAndChoose)
{
    COptionMenu* menu = addMenu(CRect(10, 10, 60, 23), {"***", "Notch", "LowPass", "HighPass", "BandPass"});
    menu->setValue(1.0f);
    press(CPoint(20, 15), kLButton);
    ASSERT_NE(menu->getPopup(), nullptr);
    EXPECT_EQ(menu->getPopup()->getHighlight(), 1); // the current entry is lit
    const struct {
        unsigned int key;
        long lit;
    } steps[] = {{platform::kVkDown, 2}, {platform::kVkDown, 3}, {platform::kVkUp, 2},
                 {platform::kVkRight, 2}, {platform::kVkLeft, 2}}; // one column: nowhere to go sideways
    for (const auto& step : steps) {
        EXPECT_TRUE(frame->keyDown(step.key));
        ASSERT_NE(menu->getPopup(), nullptr);
        EXPECT_EQ(menu->getPopup()->getHighlight(), step.lit) << step.key;
    }
    EXPECT_FALSE(frame->keyDown('A')) << "keys the list does not know go on";
    EXPECT_TRUE(frame->keyDown(platform::kVkReturn));
    EXPECT_EQ(menu->getPopup(), nullptr);
    EXPECT_EQ(menu->getCurrent(), 2);
    ASSERT_EQ(editor->changes.size(), 1u);
    EXPECT_EQ(editor->changes[0].value, 2.0f);
    EXPECT_FALSE(frame->keyDown(platform::kVkReturn)) << "no focus view once the list is gone";
}

TEST_F(MenuTest, AListTallerThanTheScreenRunsOnInColumnsAndEveryEntryCanBeChosen)
{
    // 45 entries, as Polytap's input menus with 20 inputs and outputs; the
    // windowless frame is the screen here, 150 pixels high.
    std::vector<std::string> names;
    COptionMenu* menu = addMenu(CRect(5, 130, 40, 143), {});
    for (int i = 0; i < 45; ++i) {
        names.push_back("Entry " + std::to_string(i));
        menu->addEntry(names.back().c_str());
    }
    press(CPoint(10, 135), kLButton);
    CPopupList* list = menu->getPopup();
    ASSERT_NE(list, nullptr);
    const CRect at = list->getRect();
    EXPECT_GE(at.top, 0);
    EXPECT_LE(at.bottom, TestEditor::kHeight);
    EXPECT_LE(at.right, TestEditor::kWidth);
    EXPECT_GT(list->getColumns(), 1);
    EXPECT_GE(list->getColumns() * list->getRows(), 45);
    // The last entry is in the last column, with ink in its cell.
    const CRect last = list->entryRect(44);
    EXPECT_EQ(last.right, list->entryRect(list->getRows() * (list->getColumns() - 1)).right);
    EXPECT_LE(last.bottom, at.height());
    EXPECT_EQ(list->entryAt(CPoint(last.left + 12, (last.top + last.bottom) / 2)), 44);
    // Right steps a column on, left back; at the ends it stays.
    for (int i = 0; i < 12; ++i)
        list->key(platform::kVkRight);
    const long far = list->getHighlight();
    EXPECT_GE(far, 45 - list->getRows());
    list->key(platform::kVkLeft);
    EXPECT_EQ(list->getHighlight(), far - list->getRows());
    list->key(platform::kVkEscape);

    for (long i : {0L, 17L, 44L}) {
        press(CPoint(10, 135), kLButton);
        list = menu->getPopup();
        ASSERT_NE(list, nullptr);
        const CRect cell = list->entryRect(i);
        list->press(CPoint(cell.left + 12, (cell.top + cell.bottom) / 2), true);
        EXPECT_EQ(menu->getCurrent(), i);
    }
}

TEST_F(MenuTest, TheListOpensAboveAMenuNearTheBottomAndStaysInside)
{
    COptionMenu* menu = addMenu(CRect(170, 135, 199, 148), {"***", "Out 1", "Out 2", "Intern 1", "Intern 2"});
    press(CPoint(180, 140), kLButton);
    ASSERT_NE(menu->getPopup(), nullptr);
    const CRect list = menu->getPopup()->getRect();
    EXPECT_EQ(list.bottom, 135);
    EXPECT_LE(list.right, TestEditor::kWidth);
    EXPECT_GE(list.left, 0);
    // Changing the entries or the menu's going while its list is open closes the list.
    menu->removeAllEntry();
    EXPECT_EQ(menu->getPopup(), nullptr);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    menu->addEntry("***");
    press(CPoint(180, 140), kLButton);
    ASSERT_NE(menu->getPopup(), nullptr);
    frame->removeView(menu);
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

namespace {

void gainText(float value, char* text)
{
    std::snprintf(text, 32, "%2.1f dB", value);
}

void voiceText(float value, char* text, void* userData)
{
    (void)value;
    std::snprintf(text, 32, "voice %d", *static_cast<int*>(userData));
}

} // namespace

class DisplayTest : public KitTest {
protected:
    // Bounding box of the pixels in the area that pass the test.
    template <class Test>
    CRect inkOf(const CRect& area, Test test)
    {
        CRect box;
        for (long y = area.top; y < area.bottom; ++y)
            for (long x = area.left; x < area.right; ++x)
                if (test(pixelAt(x, y)))
                    box.unite(CRect(x, y, x + 1, y + 1));
        return box;
    }
    static bool whitish(platform::Pixel p) { return platform::greenOf(p) > 128; }
    static bool reddish(platform::Pixel p) { return platform::redOf(p) > 128 && platform::blueOf(p) < 64; }
    static bool dark(platform::Pixel p) { return platform::greenOf(p) < 128; }
};

TEST_F(DisplayTest, ConvertersMakeTheTextAndStylesSayHowItIsDrawn)
{
    CBitmap* panel = plainBitmap(TestEditor::kWidth, TestEditor::kHeight, platform::rgb(40, 40, 40));
    frame->setBackground(panel);
    panel->forget();
    CParamDisplay* plain = new CParamDisplay(CRect(10, 10, 60, 24));
    plain->setStringConvert(gainText);
    plain->setFontColor(kBlackCColor);
    plain->setBackColor(kWhiteCColor);
    plain->setFrameColor(kRedCColor);
    frame->addView(plain);
    int voice = 7;
    CParamDisplay* shadowed = new CParamDisplay(CRect(10, 40, 90, 54), nullptr, kNoFrame | kShadowText);
    shadowed->setStringConvert(voiceText, &voice);
    shadowed->setShadowColor(kRedCColor);
    shadowed->setFrameColor(kRedCColor);
    frame->addView(shadowed);
    CParamDisplay* transparent = new CParamDisplay(CRect(10, 70, 90, 84), nullptr, kNoFrame);
    transparent->setTransparency(true);
    frame->addView(transparent);
    plain->setValue(-24.0f);
    transparent->setValue(0.5f);
    frame->idle();

    // Framed: a red outline, white inside, black text in the middle.
    const platform::Pixel red = platform::rgb(255, 0, 0);
    EXPECT_EQ(pixelAt(10, 10), red);
    EXPECT_EQ(pixelAt(59, 23), red);
    EXPECT_EQ(pixelAt(11, 11), platform::rgb(255, 255, 255));
    const CRect ink = inkOf(CRect(11, 11, 59, 23), dark);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 35.0, 2.0);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 17.0, 1.5);
    // Shadowed, without frame: the back colour up to the edge, and a red copy
    // of the white text one pixel lower.
    EXPECT_EQ(pixelAt(10, 40), platform::rgb(0, 0, 0));
    const CRect text = inkOf(CRect(10, 40, 90, 54), whitish);
    const CRect shadow = inkOf(CRect(10, 40, 90, 54), reddish);
    ASSERT_FALSE(text.isEmpty());
    ASSERT_FALSE(shadow.isEmpty());
    EXPECT_EQ(shadow.bottom, text.bottom + 1);
    EXPECT_EQ(shadow.right, text.right + 1);
    // Transparent: the panel stays behind the text "0.50".
    EXPECT_EQ(pixelAt(12, 72), platform::rgb(40, 40, 40));
    const CRect before = inkOf(CRect(10, 70, 90, 84), whitish);
    EXPECT_FALSE(before.isEmpty());

    // A shorter text replaces the old one entirely, with no background of its own.
    transparent->setStringConvert([](float, char* t) { std::strcpy(t, "1"); });
    frame->idle();
    const CRect after = inkOf(CRect(10, 70, 90, 84), whitish);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_LT(after.width(), before.width());
    EXPECT_TRUE(inkOf(CRect(10, 70, after.left, 84), whitish).isEmpty());
    EXPECT_TRUE(inkOf(CRect(after.right, 70, 90, 84), whitish).isEmpty());
}
