// View trees without a system window: hit testing, layout, drawing order and
// origins, invalidation, and the controls' bond to their parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Fonts.h"
#include "toolkit/Widgets.h"

using namespace toolkit;

namespace {

// Records what reaches it; takes a press when told to.
class ProbeView : public View {
public:
    ProbeView(const Rect& r, std::string name, std::vector<std::string>* log, bool takes = true)
        : View(r), name_(std::move(name)), log_(log), takes_(takes)
    {
    }
    bool mouseDown(const Point& p) override
    {
        log_->push_back(name_ + "@" + std::to_string(p.x) + "," + std::to_string(p.y));
        return takes_ || View::mouseDown(p);
    }
    void draw(DrawContext& ctx) override
    {
        const Point o = ctx.getOrigin();
        log_->push_back(name_ + " drawn at " + std::to_string(o.x) + "," + std::to_string(o.y));
        ctx.setFillColor(Color(rect().left, rect().top, 1));
        ctx.fillRect(Rect(0, 0, width(), height()));
        View::draw(ctx);
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
    bool takes_;
};

// A root that keeps the rectangles handed to it instead of passing them to a window.
class RecordingRoot : public RootView {
public:
    explicit RecordingRoot(const Rect& r) : RootView(r) {}
    void invalidateRect(const Rect& r) override { invalidated.push_back(r); }
    std::vector<Rect> invalidated;
};

TEST(ViewTree, PressesAreOfferedFromTheLastChildWithEdgesIncluded)
{
    std::vector<std::string> log;
    RootView* root = new RootView(Rect(0, 0, 100, 100));
    root->addChild(new ProbeView(Rect(10, 10, 30, 30), "first", &log));
    root->addChild(new ProbeView(Rect(20, 20, 40, 40), "second", &log));

    const struct {
        Point at;
        const char* reaches; // empty: nobody
    } cases[] = {
        {Point(30, 30), "second@10,10"}, // overlap: the later child first
        {Point(15, 15), "first@5,5"},
        {Point(30, 10), "first@20,0"},   // right edge included
        {Point(10, 30), "first@0,20"},   // bottom edge included
        {Point(40, 40), "second@20,20"}, // right and bottom edge of the later child
        {Point(41, 40), ""},
        {Point(9, 15), ""},
    };
    for (const auto& c : cases) {
        log.clear();
        const bool taken = root->mouseDown(c.at);
        EXPECT_EQ(taken, c.reaches[0] != 0) << c.at.x << "," << c.at.y;
        EXPECT_EQ(log, c.reaches[0] ? std::vector<std::string>{c.reaches} : std::vector<std::string>{});
    }
    root->release();
}

TEST(ViewTree, APressNotTakenFallsThroughToTheViewsBehindAndIntoGrandchildren)
{
    std::vector<std::string> log;
    RootView* root = new RootView(Rect(0, 0, 100, 100));
    root->addChild(new ProbeView(Rect(0, 0, 50, 50), "back", &log));
    View* front = root->addChild(new ProbeView(Rect(5, 5, 45, 45), "front", &log, false));
    front->addChild(new ProbeView(Rect(30, 30, 35, 35), "inner", &log, false));

    EXPECT_TRUE(root->mouseDown(Point(36, 36)));
    EXPECT_EQ(log, (std::vector<std::string>{"front@31,31", "inner@1,1", "back@36,36"}));
    root->release();
}

TEST(ViewTree, AnchorsDecideHowChildrenFollowAResize)
{
    const struct {
        int32_t anchors;
        Rect before;
        Rect after;
    } cases[] = {
        {0, Rect(10, 5, 30, 15), Rect(10, 5, 30, 15)},
        {View::kMoveRight, Rect(10, 5, 30, 15), Rect(30, 5, 50, 15)},
        {View::kCentreHorizontally, Rect(10, 5, 30, 15), Rect(40, 5, 60, 15)},
        {View::kStretchHorizontally, Rect(10, 5, 30, 15), Rect(10, 5, 50, 15)},
        {View::kMoveDown, Rect(10, 5, 30, 15), Rect(10, 15, 30, 25)},
        {View::kCentreVertically, Rect(10, 5, 30, 15), Rect(10, 10, 30, 20)},
        {View::kStretchVertically, Rect(10, 5, 30, 15), Rect(10, 5, 30, 25)},
        {View::kStretchHorizontally | View::kStretchVertically, Rect(10, 5, 30, 15), Rect(10, 5, 50, 25)},
        {View::kCentreHorizontally, Rect(10, 5, 31, 15), Rect(39, 5, 60, 15)}, // halves toward zero
    };
    for (const auto& c : cases) {
        View parent(Rect(0, 0, 80, 20));
        View* child = parent.addChild(new View(c.before));
        child->setAnchors(c.anchors);
        parent.setRect(Rect(0, 0, 100, 30));
        EXPECT_EQ(child->rect(), c.after) << "anchors " << c.anchors;
    }

    // A child whose size changed lays out its own children in turn.
    View parent(Rect(0, 0, 80, 20));
    View* child = parent.addChild(new View(Rect(0, 0, 80, 20)));
    child->setAnchors(View::kStretchHorizontally);
    View* grandchild = child->addChild(new View(Rect(70, 0, 80, 10)));
    grandchild->setAnchors(View::kMoveRight);
    parent.setRect(Rect(0, 0, 100, 20));
    EXPECT_EQ(grandchild->rect(), Rect(90, 0, 100, 10));

    // Moving without a size change leaves the children where they are.
    parent.setRect(Rect(5, 5, 105, 25));
    EXPECT_EQ(child->rect(), Rect(0, 0, 100, 20));
}

TEST(ViewTree, ChildrenDrawInInsertionOrderAndTheOriginIsRestored)
{
    std::vector<std::string> log;
    View root(Rect(0, 0, 60, 60));
    View* a = root.addChild(new ProbeView(Rect(10, 10, 40, 40), "a", &log));
    a->addChild(new ProbeView(Rect(5, 6, 15, 16), "a.1", &log));
    root.addChild(new ProbeView(Rect(20, 20, 50, 50), "b", &log));

    auto paint = [&](platform::Surface& s) {
        DrawContext ctx(s);
        ctx.setOrigin(3, 4);
        root.draw(ctx);
        EXPECT_EQ(ctx.getOrigin(), Point(3, 4));
    };
    platform::Surface first, second;
    first.create(80, 80);
    second.create(80, 80);
    paint(first);
    EXPECT_EQ(log, (std::vector<std::string>{"a drawn at 13,14", "a.1 drawn at 18,20", "b drawn at 23,24"}));
    paint(second);
    EXPECT_EQ(std::memcmp(first.pixels(), second.pixels(), 80 * 80 * sizeof(platform::Pixel)), 0);
    // b was added later and covers a where they overlap.
    EXPECT_EQ(first.pixel(30, 30), platform::rgb(20, 20, 1));
    EXPECT_EQ(first.pixel(14, 15), platform::rgb(10, 10, 1));
}

TEST(ViewTree, InvalidationReachesTheRootInWindowCoordinates)
{
    RecordingRoot* root = new RecordingRoot(Rect(100, 100, 300, 300)); // its own left and top do not count
    View* outer = root->addChild(new View(Rect(10, 20, 90, 90)));
    View* inner = outer->addChild(new View(Rect(5, 5, 25, 15)));
    inner->invalidate();
    inner->invalidateRect(Rect(1, 2, 3, 4));
    EXPECT_EQ(root->invalidated, (std::vector<Rect>{Rect(15, 25, 35, 35), Rect(16, 27, 18, 29)}));

    // A view outside any tree has nowhere to send it.
    View loose(Rect(0, 0, 5, 5));
    EXPECT_EQ(loose.getRoot(), nullptr);
    loose.invalidate();
    root->release();
}

TEST(Control, HoldsItsParameterAndOneListenerForAsLongAsItExists)
{
    EffectParameter* first = new EffectParameter(0.0f, 100.0f);
    EffectParameter* second = new EffectParameter(0.0f, 1.0f);
    RecordingRoot* root = new RecordingRoot(Rect(0, 0, 100, 100));
    Control* control = static_cast<Control*>(root->addChild(new Control(Rect(10, 10, 20, 20), first)));
    EXPECT_EQ(first->referenceCount(), 2);
    EXPECT_EQ(first->listeners().count(), 1);

    control->bindParameter(first); // binding again keeps exactly one listener
    EXPECT_EQ(first->listeners().count(), 1);
    EXPECT_EQ(first->referenceCount(), 2);

    control->bindParameter(second);
    EXPECT_EQ(first->listeners().count(), 0);
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(second->listeners().count(), 1);
    first->setNormalized(0.7f);
    EXPECT_TRUE(root->invalidated.empty());
    second->setNormalized(1.0f);
    EXPECT_EQ(root->invalidated, (std::vector<Rect>{Rect(10, 10, 20, 20)}));

    // The plug-in lets go first; the control's reference keeps the parameter
    // alive until the tree goes, which removes the listener and the last reference.
    second->release();
    EXPECT_EQ(second->referenceCount(), 1);
    second->setNormalized(0.0f);
    EXPECT_EQ(root->invalidated.size(), 2u);
    root->release();
    first->release();
}

// Notes whether its parameter can reach it while it is being built and taken apart.
class WatchedControl : public Control {
public:
    WatchedControl(const Rect& r, EffectParameter* p, std::vector<std::string>* log) : Control(r, p), log_(log)
    {
        log_->push_back(listening() ? "listened to while built" : "built");
    }
    ~WatchedControl() override { log_->push_back(listening() ? "listened to while destroyed" : "destroyed"); }

private:
    bool listening() const { return parameter()->listeners().findEqual(this) != nullptr; }
    std::vector<std::string>* log_;
};

class WatchedRoot : public RecordingRoot {
public:
    WatchedRoot(const Rect& r, EffectParameter* p, std::vector<std::string>* log)
        : RecordingRoot(r), parameter_(p), log_(log)
    {
    }
    ~WatchedRoot() override
    {
        log_->push_back("root destroyed, listeners: " + std::to_string(parameter_->listeners().count()));
    }

private:
    EffectParameter* parameter_;
    std::vector<std::string>* log_;
};

TEST(Control, ListensOnlyWhileWholeAndInsideARootsTree)
{
    std::vector<std::string> log;
    EffectParameter* p = new EffectParameter(0.0f, 1.0f);
    WatchedRoot* root = new WatchedRoot(Rect(0, 0, 100, 100), p, &log);

    // A group built apart from the root: nothing there to repaint, nothing listens yet.
    View* group = new View(Rect(50, 50, 90, 90));
    group->addChild(new WatchedControl(Rect(1, 2, 11, 12), p, &log));
    EXPECT_EQ(p->listeners().count(), 0);
    p->setNormalized(0.5f);

    root->addChild(new WatchedControl(Rect(10, 10, 20, 20), p, &log));
    root->addChild(group); // joining the tree binds what the group holds
    EXPECT_EQ(p->listeners().count(), 2);
    p->setNormalized(1.0f);
    EXPECT_EQ(root->invalidated, (std::vector<Rect>{Rect(10, 10, 20, 20), Rect(51, 52, 61, 62)}));

    // Every control has stopped listening before any view of the tree is destroyed.
    root->release();
    EXPECT_EQ(log, (std::vector<std::string>{"built", "built", "root destroyed, listeners: 0", "destroyed",
                                             "destroyed"}));
    EXPECT_EQ(p->referenceCount(), 1);
    p->release();
}

TEST(Control, AParameterChangeRepaintsEveryControlBoundToIt)
{
    EffectParameter* shared = new EffectParameter(0.0f, 100.0f);
    EffectParameter* other = new EffectParameter(0.0f, 100.0f);
    FrameStrip* strip = new FrameStrip(nullptr, 149);
    RecordingRoot* root = new RecordingRoot(Rect(0, 0, 232, 144));
    root->addChild(new Knob(Rect(7, 8, 43, 44), shared, strip));
    root->addChild(new ValueDisplay(Rect(47, 27, 85, 38), shared, FontSpec("Verdana", 11, 1)));
    root->addChild(new Knob(Rect(7, 48, 43, 84), other, strip));
    strip->release();

    shared->setNormalized(0.25f);
    EXPECT_EQ(root->invalidated, (std::vector<Rect>{Rect(7, 8, 43, 44), Rect(47, 27, 85, 38)}));
    root->invalidated.clear();
    shared->setNormalized(0.25f); // unchanged: nobody hears of it
    EXPECT_TRUE(root->invalidated.empty());
    root->release();
    shared->release();
    other->release();
}

// A host may automate from a thread of its own: the change only notes the
// repaint, which the root view asks its window for at the editor's next idle.
TEST(Control, AChangeOnAnotherThreadIsRepaintedAtTheNextIdle)
{
    EffectParameter* shared = new EffectParameter(0.0f, 100.0f);
    FrameStrip* strip = new FrameStrip(nullptr, 149);
    RecordingRoot* root = new RecordingRoot(Rect(0, 0, 232, 144));
    root->addChild(new Knob(Rect(7, 8, 43, 44), shared, strip));
    root->addChild(new ValueDisplay(Rect(47, 27, 85, 38), shared, FontSpec("Verdana", 11, 1)));
    strip->release();

    std::thread([shared] { shared->setNormalized(0.75f); }).join();
    EXPECT_TRUE(root->invalidated.empty()) << "nothing asked of the window from the other thread";
    root->repaintNoted();
    EXPECT_EQ(root->invalidated, (std::vector<Rect>{Rect(7, 8, 43, 44), Rect(47, 27, 85, 38)}));
    root->invalidated.clear();
    root->repaintNoted(); // each noted repaint is asked for once
    EXPECT_TRUE(root->invalidated.empty());
    root->release();
    shared->release();
}

TEST(Toggle, ShowsTwoFramesAndAnyPressFlipsItsParameter)
{
    Bitmap* b = new Bitmap(Point(14, 28));
    b->surface()->fillRect(platform::IntRect(0, 0, 14, 14), platform::rgb(10, 0, 0));  // off
    b->surface()->fillRect(platform::IntRect(0, 14, 14, 28), platform::rgb(0, 10, 0)); // on
    EffectParameter* p = new EffectParameter(0.0f, 1.0f);
    Toggle* toggle = new Toggle(Rect(132, 16, 146, 30), p, b, 2);
    b->release();

    const struct {
        float value;
        platform::Pixel shows;
        float afterPress;
    } cases[] = {
        {0.0f, platform::rgb(10, 0, 0), 1.0f},
        {0.49f, platform::rgb(10, 0, 0), 0.0f}, // any non-zero value goes to 0
        {0.5f, platform::rgb(0, 10, 0), 0.0f},
        {1.0f, platform::rgb(0, 10, 0), 0.0f},
    };
    for (const auto& c : cases) {
        p->setNormalized(c.value);
        platform::Surface s;
        s.create(14, 14);
        DrawContext ctx(s);
        toggle->draw(ctx);
        EXPECT_EQ(s.pixel(0, 0), c.shows) << c.value;
        EXPECT_EQ(s.pixel(13, 13), c.shows) << c.value;
        EXPECT_TRUE(toggle->mouseDown(Point(3, 3)));
        EXPECT_EQ(p->normalized(), c.afterPress) << c.value;
    }
    toggle->release();
    EXPECT_EQ(p->referenceCount(), 1);
    p->release();

    // Without a parameter it still takes the press, so nothing behind it gets it.
    Toggle unbound(Rect(0, 0, 14, 14), nullptr, nullptr, 2);
    EXPECT_TRUE(unbound.mouseDown(Point(1, 1)));
}

TEST(Knob, AngleValueFollowsTheDial)
{
    const float sixth = 1.0f / 6.0f;
    const struct {
        Rect rect;
        Point p;
        float value;
    } cases[] = {
        {Rect(0, 0, 36, 36), Point(18, 0), 0.5f},          // straight up
        {Rect(0, 0, 36, 36), Point(18, 30), -sixth},       // straight down
        {Rect(0, 0, 36, 36), Point(18, 18), -sixth},       // the centre counts as below
        {Rect(0, 0, 36, 36), Point(0, 36), 0.0f},          // lower-left diagonal: minimum
        {Rect(0, 0, 36, 36), Point(36, 36), 1.0f},         // lower-right diagonal: maximum
        {Rect(0, 0, 36, 36), Point(0, 0), 1.0f / 3.0f},    // upper left
        {Rect(0, 0, 36, 36), Point(36, 0), 2.0f / 3.0f},   // upper right
        {Rect(0, 0, 36, 36), Point(0, 18), sixth},         // level, left
        {Rect(0, 0, 36, 36), Point(36, 18), 5.0f * sixth}, // level, right
        {Rect(0, 0, 36, 36), Point(17, 36), -sixth},       // just left of the bottom
        {Rect(0, 0, 36, 36), Point(19, 36), 1.0f + sixth}, // just right of it
        {Rect(50, 50, 85, 85), Point(17, 0), 0.5f},        // odd width: the centre column is 17
    };
    for (const auto& c : cases) {
        Knob knob(c.rect, nullptr, nullptr);
        EXPECT_NEAR(knob.angleValue(c.p), c.value, 0.02f) << c.p.x << "," << c.p.y;
    }
    Knob knob(Rect(0, 0, 36, 36), nullptr, nullptr);
    EXPECT_NEAR(knob.angleValue(Point(18, 0)), 0.5f, 1e-6f);
    EXPECT_NEAR(knob.angleValue(Point(36, 36)), 1.0f, 1e-6f);
    EXPECT_NEAR(knob.angleValue(Point(18, 19)), -sixth, 1e-6f);
}

TEST(ValueDisplay, WritesTheFormattedValueOnItsBottomEdge)
{
    EffectParameter* wet = new EffectParameter(0.0f, 3.0f);
    wet->setFormatter(&DecibelFormatter::instance);
    ValueDisplay* field = new ValueDisplay(Rect(157, 107, 195, 118), wet, FontSpec("Verdana", 11, 1));

    const struct {
        float value;
        const char* text;
    } cases[] = {{0.0f, "-oo"}, {1.0f, "0.000"}, {2.0f, "6.021"}};
    for (const auto& c : cases) {
        wet->setValue(c.value);
        platform::Surface shown, expected;
        shown.create(50, 20, platform::rgb(90, 90, 90));
        expected.create(50, 20, platform::rgb(90, 90, 90));
        DrawContext ctx(shown);
        field->draw(ctx);
        expected.drawText(platform::findFont("DejaVu Sans", 11), 0, 11, c.text, platform::rgb(0, 0, 0));
        EXPECT_EQ(std::memcmp(shown.pixels(), expected.pixels(), 50 * 20 * sizeof(platform::Pixel)), 0) << c.text;
    }
    field->release();
    wet->release();
}

} // namespace
