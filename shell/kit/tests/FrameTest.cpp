// Frames, containers and the editor base: what is redrawn at idle, where
// presses go, and what the editor tells the host.
#include <cmath>

#include "KitFixture.h"

using namespace kittest;

namespace {

// Fills its own rectangle with one opaque colour and counts each call, so a test can tell both how
// often a view was drawn and which of two overlapping views ended up on top.
class CountingControl : public CControl {
public:
    CountingControl(const CRect& size, platform::Pixel colour) : CControl(size), colour(colour) {}
    void draw(CDrawContext* context) override
    {
        ++draws;
        context->setFillColor(CColor{(unsigned char)platform::redOf(colour), (unsigned char)platform::greenOf(colour),
                                     (unsigned char)platform::blueOf(colour), 255});
        context->fillRect(size);
        // The control clears its own mark once drawn; the checks below expect isDirty() to be
        // false after an idle.
        setDirty(false);
    }
    int draws = 0;
    platform::Pixel colour;
};

} // namespace

// The views a and over share the square from 30,30 to 40,40, while b stands apart from both. This
// lets b be changed without touching the others, and a be changed with an effect on over.
TEST_F(KitTest, OnlyDirtyViewsAreRedrawnAndAValueBackAtTheDrawnOneIsClean)
{
    CountingControl* a = new CountingControl(CRect(10, 10, 40, 40), platform::rgb(1, 1, 1));
    CountingControl* b = new CountingControl(CRect(100, 10, 130, 40), platform::rgb(2, 2, 2));
    CountingControl* over = new CountingControl(CRect(30, 30, 60, 60), platform::rgb(3, 3, 3));
    frame->addView(a);
    frame->addView(b);
    frame->addView(over);
    frame->idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(over->draws, 1);
    // Nothing changed since the first idle, so the total stays at one draw for each of the three
    // views.
    frame->idle();
    EXPECT_EQ(a->draws + b->draws + over->draws, 3);

    // Each row changes b and gives the redraws that the next idle owes it. The rows share one
    // control, so a row starts from the value the row before it left.
    const struct {
        const char* what;
        void (*change)(CControl*);
        int redraws;
    } cases[] = {
        {"same value", [](CControl* c) { c->setValue(c->getValue()); }, 0},
        {"new value", [](CControl* c) { c->setValue(c->getValue() + 0.25f); }, 1},
        {"there and back", [](CControl* c) { const float v = c->getValue(); c->setValue(0.9f); c->setValue(v); }, 0},
        {"marked dirty", [](CControl* c) { c->setDirty(); }, 1},
        {"not a number", [](CControl* c) { c->setValue(NAN); }, 0},
    };
    for (const auto& c : cases) {
        const int before = b->draws;
        c.change(b);
        // Dirtiness has to be read before idle(), which draws the view and thereby clears it.
        EXPECT_EQ(b->isDirty(), c.redraws > 0) << c.what;
        frame->idle();
        EXPECT_EQ(b->draws - before, c.redraws) << c.what;
        EXPECT_FALSE(b->isDirty()) << c.what;
        EXPECT_EQ(a->draws, 1) << c.what;
    }
    // Redrawing a view repaints what lies over it, so the picture stays whole.
    a->setValue(0.5f);
    frame->idle();
    EXPECT_EQ(a->draws, 2);
    EXPECT_EQ(over->draws, 2);
    // The point 35,35 lies in both views and must show the upper one; 15,15 lies in a alone.
    EXPECT_EQ(pixelAt(35, 35), platform::rgb(3, 3, 3));
    EXPECT_EQ(pixelAt(15, 15), platform::rgb(1, 1, 1));
}

TEST_F(KitTest, ContainersGroupViewsInTheirOwnCoordinates)
{
    CViewContainer* column = new CViewContainer(CRect(100, 40, 180, 130), frame);
    column->setBackgroundColor(CColor{9, 9, 9, 255});
    CBitmap* strip = bandedBitmap(36, 36, 151);
    CAnimKnob* knob = new CAnimKnob(CRect(10, 10, 46, 46), editor, 2, 151, 36, strip);
    // The knob holds a reference of its own, so the test gives up the one it got from creating the
    // strip.
    strip->forget();
    column->addView(knob);
    // A label over the knob that takes no presses.
    CView* label = new CView(CRect(0, 0, 80, 20));
    label->setMouseEnabled(false);
    column->addView(label);
    frame->addView(column);
    knob->setValue(1.0f);
    frame->idle();
    // The container's origin is added to the knob's rectangle: 100 + 10 and 40 + 10 give the
    // corner 110,50.
    EXPECT_EQ(knob->getFrameRect(), CRect(110, 50, 146, 86));
    // A value of 1.0 shows the last of 151 bands, number 150. Right and bottom edges are
    // exclusive, so 145,85 is the knob's last pixel.
    EXPECT_EQ(bandAt(110, 50), 150);
    EXPECT_EQ(bandAt(145, 85), 150);
    EXPECT_EQ(pixelAt(109, 50), platform::rgb(9, 9, 9));
    EXPECT_EQ(pixelAt(99, 50), platform::rgb(0, 0, 0));

    // A press straight above the knob's centre, through the label: the middle.
    ASSERT_EQ(editor->setKnobMode(kCircularMode), 1);
    // The knob's centre is 128,68 in the frame, so this point is 16 above it, and the label covers
    // it as far down as row 60.
    press(CPoint(128, 52), kLButton);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5f);
    // The drag is read in the container's coordinates too.
    ASSERT_EQ(editor->setKnobMode(kLinearMode), 1);
    // The one step moves 15 to the right and releases the button, which adds 0.1 to the 0.5 left
    // by the press before.
    press(CPoint(128, 52), kLButton, {{CPoint(143, 52), 0}});
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5f);
    // 0.6 of the way through bands 0 to 150 is band 90.
    EXPECT_EQ(bandAt(120, 60), 90);
    // Outside the knob nothing takes the press.
    press(CPoint(170, 120), kLButton);
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-5f);
}

TEST_F(KitTest, ViewsHoldTheirBitmapsUntilTheFrameGoes)
{
    CBitmap* shared = bandedBitmap(14, 14, 2);
    frame->addView(new COnOffButton(CRect(0, 0, 14, 14), editor, 1, shared));
    frame->addView(new COnOffButton(CRect(20, 0, 34, 14), editor, 2, shared));
    // One reference belongs to the test and one to each button; removing a view or closing the
    // editor gives back what the views held.
    EXPECT_EQ(shared->getNbReference(), 3);
    frame->removeView(frame->getView(0));
    EXPECT_EQ(shared->getNbReference(), 2);
    editor->close();
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(shared->getNbReference(), 1);
    // The last reference is the test's own, and dropping it ends the bitmap.
    shared->forget();
}

TEST_F(KitTest, EditorBaseRegistersItselfAndUpdatesAtIdleOnlyAfterAPost)
{
    // The test never calls a setter for this: constructing the editor on the effect is enough.
    EXPECT_EQ(effect->getEditor(), editor);
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(effect->dispatcher(effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, TestEditor::kWidth);
    EXPECT_EQ(rect->bottom, TestEditor::kHeight);

    editor->idle();
    EXPECT_EQ(editor->updates, 0);
    // Two posts before an idle merge into one update, and the second idle finds nothing left to
    // do.
    editor->postUpdate();
    editor->postUpdate();
    editor->idle();
    editor->idle();
    EXPECT_EQ(editor->updates, 1);

    // The host's knob modes: the three the kit knows, nothing else.
    const struct {
        VstIntPtr mode;
        VstIntPtr answer;
        VstInt32 kept;
    } modes[] = {{kLinearMode, 1, kLinearMode}, {3, 0, kLinearMode}, {-1, 0, kLinearMode},
                 {kRelativCircularMode, 1, kRelativCircularMode}, {kCircularMode, 1, kCircularMode}};
    // The order of the rows matters: 3 and -1 are refused and must leave the linear mode that the
    // first row set.
    for (const auto& m : modes) {
        EXPECT_EQ(effect->dispatcher(effSetEditKnobMode, 0, m.mode, nullptr, 0.0f), m.answer) << m.mode;
        EXPECT_EQ(editor->getKnobMode(), m.kept) << m.mode;
    }
}

TEST_F(KitTest, OffscreenContextStartsAsItsBitmapAndCopiesInOnePiece)
{
    CBitmap* back = plainBitmap(20, 10, platform::rgb(255, 255, 255));
    CDrawContext screen(frame, const_cast<platform::Surface*>(&frame->getSurface()));
    COffscreenContext offscreen(&screen, back);
    // The context must keep the bitmap alive from here on, since the test drops its reference
    // before drawing.
    back->forget();
    ASSERT_TRUE(offscreen.isValid());
    EXPECT_EQ(offscreen.getWidth(), 20);
    offscreen.setFrameColor(kGreyCColor);
    offscreen.moveTo(CPoint(0, 5));
    offscreen.lineTo(CPoint(20, 5));
    offscreen.setFrameColor(kBlackCColor);
    // A line of width 2 along y = 8 covers rows 7 and 8, so row 9 stays white.
    offscreen.setLineWidth(2);
    offscreen.moveTo(CPoint(0, 8));
    offscreen.lineTo(CPoint(20, 8));
    offscreen.copyFrom(&screen, CRect(50, 60, 70, 70));
    // The copy lands at 50,60, so the grey line of row 5 appears at 65 and the black one at 67 and
    // 68. Column 70 is just past the copied area and keeps the frame's black.
    const struct {
        long x, y;
        platform::Pixel colour;
    } pixels[] = {{50, 60, platform::rgb(255, 255, 255)}, {69, 65, platform::rgb(127, 127, 127)},
                  {60, 67, platform::rgb(0, 0, 0)},       {60, 68, platform::rgb(0, 0, 0)},
                  {60, 69, platform::rgb(255, 255, 255)}, {70, 65, platform::rgb(0, 0, 0)}};
    for (const auto& p : pixels)
        EXPECT_EQ(pixelAt(p.x, p.y), p.colour) << p.x << "," << p.y;
}
