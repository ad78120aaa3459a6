// The editor's own views on a windowless frame: the pad with the editor's
// artwork (45 x 44 background, 5 x 5 handle), the fixed text and the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "polytap/editor/EditorViews.h"
#include "shell/kit/DrawContext.h"
#include "shell/kit/Frame.h"
#include "shell/kit/GUIEditor.h"
#include "shell/kit/tests/DragPath.h"

namespace {

// Sends mouse presses through a real frame that has no window, then compares the frame's pixels
// with a surface composed by hand. A press enters the frame, which follows a scripted pointer
// path. The pad reports its steps to the listener, which stores x and y, while its edit calls go
// to the host callback and land in a global list. SetUp empties that list and builds a fresh
// effect, editor and frame, so tests stay independent. Since views are drawn at idle, the frame is
// idled after a change and before its pixels are compared.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
};
std::vector<HostCall> hostCalls;

VstIntPtr VST_CALL recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        hostCalls.push_back({opcode, index});
    return 0;
}

class Effect : public AudioEffectX {
public:
    Effect() : AudioEffectX(recordingHost, 1, 1) {}
};

// Records what each change of a pad says: x and y as the listener reads them.
class Editor : public AEffGUIEditor, public CControlListener {
public:
    static constexpr long kWidth = 100, kHeight = 400;
    explicit Editor(AudioEffect* effect) : AEffGUIEditor(effect)
    {
        // Built together with the editor and not at an opening, so a test gets the frame from
        // getFrame() at once. The null second argument leaves it without a window.
        frame = new CFrame(CRect(0, 0, kWidth, kHeight), nullptr, this);
    }
    // The cast sorts the senders: the button in the fixed-text test has this same listener, and
    // its change must not end up among the pad's.
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (XYPad* pad = dynamic_cast<XYPad*>(control))
            changes.push_back({pad->getX(), pad->getY()});
    }
    struct Change {
        float x, y;
    };
    std::vector<Change> changes;
};

const platform::Pixel kPanel = platform::rgb(30, 90, 60);
const CRect kPadRect(5, 295, 50, 339);

} // namespace

class EditorViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hostCalls.clear();
        effect = new Effect;
        editor = new Editor(effect); // the effect deletes it
        frame = editor->getFrame();
        CBitmap* panel = new CBitmap(Editor::kWidth, Editor::kHeight);
        panel->getSurface().fillRect(platform::IntRect(0, 0, Editor::kWidth, Editor::kHeight), kPanel);
        frame->setBackground(panel);
        panel->forget();
        padBackground = new CBitmap(501);
        handle = new CBitmap(502);
        ASSERT_EQ(padBackground->getWidth(), 45);
        ASSERT_EQ(padBackground->getHeight(), 44);
        ASSERT_EQ(handle->getWidth(), 5);
        ASSERT_EQ(handle->getHeight(), 5);
    }
    void TearDown() override
    {
        // Bitmaps are reference counted: each forget() gives back the reference that the test got
        // from new, and a view such as the picture counts its own.
        padBackground->forget();
        handle->forget();
        delete effect;
    }

    XYPad* addPad(long tag = 20003)
    {
        XYPad* pad = new XYPad(kPadRect, editor, tag, padBackground, handle);
        frame->addView(pad);
        // Draws the new pad at once, so that whatever a test finds on the frame later comes from
        // its own actions.
        frame->idle();
        return pad;
    }
    // A press at `where` (with the buttons), then the drag along the path.
    void press(const CPoint& where, std::vector<CPoint> path = {}, long buttons = kLButton)
    {
        DragPath pointer(where, std::move(path));
        frame->setPointerSource(&pointer);
        // The whole drag runs inside this call, because the path is available to the frame only
        // until the pointer source is cleared below.
        frame->mouseDown(where, buttons);
        // The path is a local object and the frame has only a pointer to it, so the pointer must
        // be taken back before the function returns.
        frame->setPointerSource(nullptr);
        frame->idle();
    }
    // The frame as it must look with the pad's handle at (left, top).
    platform::Surface expectedWithHandleAt(long left, long top)
    {
        platform::Surface expected;
        expected.create(Editor::kWidth, Editor::kHeight, kPanel);
        expected.blit(padBackground->getSurface(), platform::IntRect(0, 0, 45, 44), kPadRect.left, kPadRect.top);
        // Pure red counts as transparent here, so the pad's background shows through the handle
        // wherever its artwork is red.
        expected.blitTransparent(handle->getSurface(), platform::IntRect(0, 0, 5, 5), (int)left, (int)top,
                                 platform::rgb(255, 0, 0));
        return expected;
    }
    ::testing::AssertionResult shows(const platform::Surface& expected)
    {
        const platform::Surface& shown = frame->getSurface();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != expected.pixel(x, y))
                    return ::testing::AssertionFailure() << "first difference at " << x << "," << y;
        return ::testing::AssertionSuccess();
    }

    Effect* effect = nullptr;
    Editor* editor = nullptr;
    CFrame* frame = nullptr;
    CBitmap* padBackground = nullptr;
    CBitmap* handle = nullptr;
};

TEST_F(EditorViewsTest, ThePadTakesThePointAsTheHandlesCornerAndKeepsItOnTheBackground)
{
    XYPad* pad = addPad();
    EXPECT_EQ(pad->getX(), 0.5f);
    EXPECT_EQ(pad->getY(), 0.5f);
    EXPECT_EQ(pad->getValue(), 0.5f);
    // Half of the 40 pixels across is 20. Half of the 39 down is 19.5, which is cut to 19, so the
    // handle stands at (25, 314).
    EXPECT_TRUE(shows(expectedWithHandleAt(5 + 20, 295 + 19)));

    // Pressed in the top-left corner, then dragged to each end point: the
    // travel is 40 pixels across (45 - 5) and 39 down (44 - 5).
    const struct {
        CPoint to;
        float x, y;
        CPoint handle;
    } cases[] = {
        {{5, 295}, 0.0f, 0.0f, {5, 295}},          // the corner itself
        {{45, 334}, 1.0f, 1.0f, {45, 334}},        // 40 right, 39 down
        {{49, 338}, 1.0f, 1.0f, {45, 334}},        // further inside the pad
        {{400, 900}, 1.0f, 1.0f, {45, 334}},       // far outside it
        {{-60, -10}, 0.0f, 0.0f, {5, 295}},        // before the corner
        {{25, 295}, 0.5f, 0.0f, {25, 295}},
        {{5, 334}, 0.0f, 1.0f, {5, 334}},
        {{15, 308}, 0.25f, 13.0f / 39.0f, {15, 308}},
        {{50, 300}, 1.0f, 5.0f / 39.0f, {45, 300}},
    };
    for (const auto& c : cases) {
        // Every case starts again at the corner and passes through a point in between, so the
        // result depends on the end point alone. For (15, 308) that gives 10 / 40 = 0.25 across
        // and 13 / 39 down.
        press(CPoint(5, 295), {CPoint(20, 310), c.to});
        EXPECT_FLOAT_EQ(pad->getX(), c.x) << c.to.h << "," << c.to.v;
        EXPECT_FLOAT_EQ(pad->getY(), c.y) << c.to.h << "," << c.to.v;
        EXPECT_FLOAT_EQ(pad->getValue(), (c.x + c.y) / 2.0f);
        CPoint at;
        pad->getHandlePosition(at);
        EXPECT_EQ(at, c.handle) << c.to.h << "," << c.to.v;
        EXPECT_TRUE(shows(expectedWithHandleAt(c.handle.h, c.handle.v))) << c.to.h << "," << c.to.v;
    }
    // Positions a host sets outside 0 ... 1 draw at the nearer edge, never beside the pad.
    const struct {
        float x, y;
        CPoint handle;
    } set[] = {{2.0f, -1.0f, {45, 295}}, {-0.5f, 7.0f, {5, 334}}, {0.0f / 0.0f, 1.0f, {5, 334}}};
    // The last entry's x is 0.0f / 0.0f, a NaN. It compares false with both limits, so a plain
    // range check would let it through; the handle must still come out at the left edge.
    for (const auto& s : set) {
        pad->setX(s.x);
        pad->setY(s.y);
        pad->setDirty();
        frame->idle();
        EXPECT_TRUE(shows(expectedWithHandleAt(s.handle.h, s.handle.v))) << s.x << "," << s.y;
    }
}

TEST_F(EditorViewsTest, APadDragIsBracketedForTheHostAndEveryStepReachesTheListener)
{
    addPad(20003);
    press(CPoint(5, 295), {CPoint(15, 305), CPoint(25, 315), CPoint(45, 334)});
    ASSERT_EQ(hostCalls.size(), 2u);
    EXPECT_EQ(hostCalls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(hostCalls[0].index, 20003);
    EXPECT_EQ(hostCalls[1].opcode, audioMasterEndEdit);
    EXPECT_EQ(hostCalls[1].index, 20003);
    // The press itself is the first change, since it moves the pad from the middle to the corner,
    // and the three points of the path are the others. None of them may add an automate call to
    // the two edit calls above.
    ASSERT_EQ(editor->changes.size(), 4u);
    const float xs[] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(editor->changes[i].x, xs[i]) << i;
    EXPECT_EQ(editor->changes.back().y, 1.0f);
}

TEST_F(EditorViewsTest, MovesThatKeepTheMeanOfXAndYStillReachTheListener)
{
    XYPad* pad = addPad();
    // From the middle (mean 0.5, drawn) to the lower-left corner (mean 0.5 again),
    // then straight across to the upper-right corner.
    press(CPoint(5, 334), {CPoint(45, 295)});
    // The value is the mean of x and y, here (0 + 1) / 2 and then (1 + 0) / 2, so it stays at 0.5
    // from start to end. A pad that looked for changes in its value alone would report neither
    // step and would not be redrawn.
    ASSERT_EQ(editor->changes.size(), 2u);
    EXPECT_EQ(editor->changes[0].x, 0.0f);
    EXPECT_EQ(editor->changes[0].y, 1.0f);
    EXPECT_EQ(editor->changes[1].x, 1.0f);
    EXPECT_EQ(editor->changes[1].y, 0.0f);
    EXPECT_EQ(pad->getValue(), 0.5f);
    EXPECT_TRUE(shows(expectedWithHandleAt(45, 295)));
}

TEST_F(EditorViewsTest, AControlClickPutsTheHandleInTheMiddle)
{
    XYPad* pad = addPad();
    const CPoint presses[] = {{5, 295}, {49, 338}, {30, 300}};
    for (const CPoint& at : presses) {
        // Without this move the second and third rounds would start with the handle already in the
        // middle, where a control-click changes nothing, and the count of one change would fail.
        press(CPoint(45, 334)); // to the far corner first
        editor->changes.clear();
        hostCalls.clear();
        press(at, {}, kLButton | kControl);
        EXPECT_EQ(pad->getX(), 0.5f);
        EXPECT_EQ(pad->getY(), 0.5f);
        EXPECT_EQ(pad->getValue(), 0.5f);
        ASSERT_EQ(editor->changes.size(), 1u);
        EXPECT_EQ(editor->changes[0].x, 0.5f);
        EXPECT_EQ(editor->changes[0].y, 0.5f);
        EXPECT_TRUE(hostCalls.empty()) << "a click is no drag";
        EXPECT_TRUE(shows(expectedWithHandleAt(25, 314)));
    }
    editor->changes.clear();
    press(CPoint(20, 300), {}, kLButton | kControl); // already there: nothing changes
    EXPECT_TRUE(editor->changes.empty());
    press(CPoint(20, 300), {}, kRButton); // the left button alone moves the pad
    EXPECT_TRUE(editor->changes.empty());
}

TEST_F(EditorViewsTest, AFixedTextShowsOnlyItsTextCentredAndTakesNoValueNorClick)
{
    // A button under the text hears the press that the text lets through.
    CBitmap* halves = new CBitmap(54, 24);
    halves->getSurface().fillRect(platform::IntRect(0, 0, 54, 24), platform::rgb(200, 200, 0));
    // The button lies below the label in the same rectangle. Its bitmap is one colour all over, so
    // the expected picture is the same whether the button is on or off.
    COnOffButton* below = new COnOffButton(CRect(0, 0, 54, 12), editor, 7, halves);
    below->setMouseEnabled(true);
    frame->addView(below);
    FixedTextDisplay* label = new FixedTextDisplay(CRect(0, 0, 54, 12), "10");
    frame->addView(label);
    frame->idle();

    // Composed as panel, then button, then text, with no plate behind the text: the label may
    // cover nothing but the pixels of its letters. The font is taken from the label, so this
    // checks place, colour and centring, not the choice of font.
    platform::Surface expected;
    expected.create(Editor::kWidth, Editor::kHeight, kPanel);
    expected.blit(halves->getSurface(), platform::IntRect(0, 0, 54, 12), 0, 0);
    CDrawContext context(nullptr, &expected);
    context.setFont(label->getFont());
    context.setFontColor(kWhiteCColor);
    context.drawString("10", CRect(0, 0, 54, 12), false, kCenterText);
    EXPECT_TRUE(shows(expected));
    EXPECT_STREQ(label->getText(), "10");

    // A label has no parameter behind it, so a value given to it is dropped: it stays at 0 and
    // asks for no redraw.
    label->setValue(0.75f);
    EXPECT_EQ(label->getValue(), 0.0f);
    EXPECT_FALSE(label->isDirty());

    EXPECT_FALSE(label->getMouseEnabled());
    frame->mouseDown(CPoint(27, 6), kLButton);
    EXPECT_EQ(below->getValue(), 1.0f);
    halves->forget();

    // A text longer than the field keeps its first 255 characters.
    std::string longText(400, 'x');
    label->setText(longText.c_str());
    EXPECT_EQ(std::string(label->getText()), std::string(255, 'x'));
    EXPECT_TRUE(label->isDirty());
}

TEST_F(EditorViewsTest, APictureIsDrawnOpaqueAndHoldsItsBitmap)
{
    // The handle's red would be left out by a transparent copy; a picture keeps it.
    const long references = handle->getNbReference();
    // The view takes a reference of its own, so whoever made the bitmap may forget it while the
    // picture is still on the frame.
    PictureView* picture = new PictureView(CRect(10, 10, 15, 15), handle);
    EXPECT_EQ(handle->getNbReference(), references + 1);
    frame->addView(picture);
    frame->idle();
    platform::Surface expected;
    expected.create(Editor::kWidth, Editor::kHeight, kPanel);
    expected.blit(handle->getSurface(), platform::IntRect(0, 0, 5, 5), 10, 10);
    EXPECT_TRUE(shows(expected));
    bool red = false;
    for (int y = 10; y < 15; ++y)
        for (int x = 10; x < 15; ++x)
            red = red || frame->getSurface().pixel(x, y) == platform::rgb(255, 0, 0);
    EXPECT_TRUE(red) << "the artwork's handle has transparent corners";
    // Removing the view must also destroy it, which gives its reference back; the count returns to
    // where it was, and the picture pointer may not be used after this.
    frame->removeView(picture);
    EXPECT_EQ(handle->getNbReference(), references);
}
