// Parameter values, change notification, listeners and formatters.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Probes.h"
#include "framework/EffectParameter.h"

using probes::destroyed;
using probes::log;

namespace {

// Releases the parameter at the end of a test.
struct Held {
    // Takes over the caller's reference without retaining, so the destructor's single release
    // balances the creation.
    explicit Held(EffectParameter* p) : p(p) {}
    ~Held() { p->release(); }
    EffectParameter* operator->() const { return p; }
    EffectParameter& operator*() const { return *p; }
    EffectParameter* p;
};

std::string formatted(const ValueFormatter& formatter, float value)
{
    // The range is wide enough that the values in the formatter cases are not clamped before they
    // are written as text.
    Held p(new EffectParameter(-100.0f, 100.0f));
    p->setValue(value);
    p->setFormatter(&formatter);
    TextString text;
    p->formatValue(text);
    return text.text();
}

class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override { log().clear(); }
    // Belongs to the fixture, so it outlives the recorders and parameters that a test body
    // declares and that write to it.
    std::vector<std::string> trace;
};

} // namespace

TEST_F(ParameterTest, UnitsAndNormalisedScale)
{
    struct Case {
        float minimum, maximum, normalisedIn, value, normalisedOut;
    } cases[] = {
        {0, 30, 0.5f, 15.0f, 0.5f},
        {0, 100, 1.5f, 100.0f, 1.0f},   // the result in units is clamped, not x
        {0, 100, -0.5f, 0.0f, 0.0f},
        {10, 20, 0.25f, 12.5f, 0.25f},
        {5, 5, 0.7f, 5.0f, 0.0f},       // an empty range reads 0
        {0, 1, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
    };
    // Each case goes to units and back. For 10 to 20, x = 0.25 gives 10 + 0.25 * 10 = 12.5, and
    // (12.5 - 10) / 10 is 0.25 again. The empty range 5 to 5 has no width to divide by and reads
    // as 0.
    for (const Case& c : cases) {
        Held p(new EffectParameter(c.minimum, c.maximum));
        p->setNormalized(c.normalisedIn);
        EXPECT_FLOAT_EQ(p->value(), c.value) << c.minimum << ".." << c.maximum << " x=" << c.normalisedIn;
        EXPECT_FLOAT_EQ(p->normalized(), c.normalisedOut) << c.minimum << ".." << c.maximum;
    }
}

TEST_F(ParameterTest, FreshParameterHoldsZeroWhateverTheRange)
{
    Held p(new EffectParameter(10.0f, 20.0f));
    EXPECT_EQ(p->value(), 0.0f);
    // The initial 0 lies below the range, so the scale is left as well: (0 - 10) / (20 - 10) = -1.
    EXPECT_FLOAT_EQ(p->normalized(), -1.0f);
    EXPECT_EQ(p->referenceCount(), 1);
    EXPECT_EQ(&p->formatter(), &PlainFormatter::instance);
    EXPECT_EQ(p->clamp(std::nanf("")), 10.0f);
    EXPECT_EQ(p->clamp(-std::numeric_limits<float>::infinity()), 10.0f);
    EXPECT_EQ(p->clamp(std::numeric_limits<float>::infinity()), 20.0f);
    p->setValue(std::nanf(""));
    EXPECT_EQ(p->value(), 10.0f);
}

TEST_F(ParameterTest, OnlyAChangeNotifiesAndListenersRunInOrder)
{
    // The listeners keep plain pointers to these recorders. Declared before the parameter, they
    // are destroyed after it.
    probes::Recorder first("first", trace), second("second", trace);
    Held p(new EffectParameter(0.0f, 100.0f));
    p->addListener(ParameterListener::create(&first, &probes::Recorder::heard));
    p->addListener(ParameterListener::create(&second, &probes::Recorder::heard));
    p->addListener(nullptr);

    p->setNormalized(1.5f);
    p->setNormalized(1.5f); // clamps to the value it holds: nobody hears it
    p->setValue(100.0f);
    EXPECT_EQ(trace, (std::vector<std::string>{"first=100", "second=100"}));
    p->setValue(-0.0f); // 0 differs from 100
    // Negative and positive zero compare equal, so this is no change. Four entries remain: two
    // listeners for each of the two real changes.
    p->setValue(0.0f);
    EXPECT_EQ(trace.size(), 4u);
}

// A listener that sets another parameter (or its own) runs that change to the end first.
TEST_F(ParameterTest, NotificationIsDepthFirst)
{
    // Target of all three listeners; both pointers are borrowed and have to be set before the
    // first change.
    struct Chain : BaseObject {
        EffectParameter* other = nullptr;
        std::vector<std::string>* trace = nullptr;
        void onA(EffectParameter& a)
        {
            trace->push_back("A1");
            // Setting the other parameter runs its listeners before this call returns. With a = 3
            // that puts "B=6" between "A1" and "A2".
            other->setValue(a.value() * 2);
            a.setValue(a.value()); // its own value again: ends here
        }
        void onB(EffectParameter& b) { trace->push_back("B=" + std::to_string((int)b.value())); }
        void onALater(EffectParameter&) { trace->push_back("A2"); }
    } chain;
    Held a(new EffectParameter(0, 10)), b(new EffectParameter(0, 100));
    chain.other = b.p;
    chain.trace = &trace;
    a->addListener(ParameterListener::create(&chain, &Chain::onA));
    a->addListener(ParameterListener::create(&chain, &Chain::onALater));
    b->addListener(ParameterListener::create(&chain, &Chain::onB));
    a->setValue(3);
    EXPECT_EQ(trace, (std::vector<std::string>{"A1", "B=6", "A2"}));
}

TEST_F(ParameterTest, ListenersEqualTheirTargetAndDieWithTheParameter)
{
    // Logs its own destruction, which shows when the parameter lets a listener go.
    struct Listener : ParameterListener {
        Listener(BaseObject* target, std::string name) : ParameterListener(target), name(std::move(name)) {}
        ~Listener() override { log().push_back(name); }
        void parameterChanged(EffectParameter&) override {}
        std::string name;
    };
    probes::Recorder control("control", trace), other("other", trace);
    auto* p = new EffectParameter(0, 1);
    p->addListener(new Listener(&control, "of control"));
    p->addListener(new Listener(&other, "of other"));
    p->addListener(new Listener(nullptr, "of nobody"));

    // Never added to the parameter, so it is destroyed only at the end of the test and does not
    // disturb the counts.
    Listener probe(&control, "probe");
    EXPECT_TRUE(probe.isEqual(&control));
    EXPECT_FALSE(probe.isEqual(&other));
    EXPECT_FALSE(probe.isEqual(nullptr));
    Listener targetless(nullptr, "targetless");
    EXPECT_FALSE(targetless.isEqual(&control));

    EXPECT_TRUE(p->removeListener(&control));
    // The only listener bound to control is gone, so a second removal finds nothing and releases
    // nothing.
    EXPECT_FALSE(p->removeListener(&control));
    EXPECT_EQ(log(), std::vector<std::string>{"of control"});
    EXPECT_EQ(p->listeners().count(), 2);

    // A balanced pair leaves the parameter and its two remaining listeners alive; the next release
    // is the last one and takes them along.
    p->retain();
    p->release();
    EXPECT_EQ(log().size(), 1u);
    p->release();
    EXPECT_EQ(destroyed("of other"), 1);
    EXPECT_EQ(destroyed("of nobody"), 1);
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(ParameterTest, AListenerMayRemoveItselfWhileNotified)
{
    struct OneShot : BaseObject {
        int calls = 0;
        void once(EffectParameter& p)
        {
            ++calls;
            // Removal waits only for the walks of other threads, so this call returns although its
            // own walk is still running. The bound listener may be destroyed here, which works
            // because its parameterChanged touches no member once the handler has returned.
            p.removeListener(this);
        }
    } shot;
    probes::Recorder after("after", trace);
    Held p(new EffectParameter(0, 10));
    p->addListener(ParameterListener::create(&shot, &OneShot::once));
    p->addListener(ParameterListener::create(&after, &probes::Recorder::heard));
    // The recorder behind the removed listener must still hear this very change: a removed
    // listener's slot is nulled, so the others do not shift during the walk.
    p->setValue(1);
    p->setValue(2);
    EXPECT_EQ(shot.calls, 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"after=1", "after=2"}));
}

// An editor closing on its thread while the host's thread is telling its
// control of a change: the removal waits for the telling to end, so the
// listener is never destroyed under it.
TEST_F(ParameterTest, RemovalOnAnotherThreadWaitsForTheWalkInFlight)
{
    // Holds the notifying thread inside the handler until letGo is set. The finished count rises
    // only as the handler ends, so it shows whether the handler got that far.
    struct Slow : BaseObject {
        std::atomic<bool> inside{false}, letGo{false};
        std::atomic<int> finished{0};
        void heard(EffectParameter&)
        {
            inside = true;
            while (!letGo)
                std::this_thread::yield();
            finished.fetch_add(1);
        }
    } control;
    Held p(new EffectParameter(0, 10));
    p->addListener(ParameterListener::create(&control, &Slow::heard));

    std::thread host([&] { p->setValue(1); });
    // Makes sure the walk has begun before the removal starts; otherwise the editor thread could
    // remove the listener before it is ever told.
    while (!control.inside)
        std::this_thread::yield();
    std::atomic<bool> removed{false};
    std::atomic<int> finishedAtRemoval{-1};
    std::thread editor([&] {
        EXPECT_TRUE(p->removeListener(&control));
        // Read right after the removal returns: 1 means that the handler had ended by then, 0 that
        // the listener went too early.
        finishedAtRemoval = control.finished.load();
        removed = true;
    });
    // Gives a removal that fails to wait enough time to show itself. A slow machine cannot make
    // the check fail wrongly, because a waiting removal cannot finish before letGo.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Not a fatal check on purpose of the joins below: returning here would destroy threads that
    // are still joinable, which ends the process.
    EXPECT_FALSE(removed) << "the listener went while it was being told";
    // Has to come before the joins, since the host thread spins until it is set and the editor
    // thread waits for the host's walk.
    control.letGo = true;
    host.join();
    editor.join();
    EXPECT_EQ(finishedAtRemoval, 1);
    EXPECT_EQ(p->listeners().count(), 0);
    // No listener is left, so this change is heard by nobody and the count stays at 1.
    p->setValue(2);
    EXPECT_EQ(control.finished, 1);
}

TEST_F(ParameterTest, Formatters)
{
    struct Case {
        const ValueFormatter& formatter;
        float value;
        const char* text;
    } cases[] = {
        {DecibelFormatter::instance, 0.0f, "-oo"},
        {DecibelFormatter::instance, -1.0f, "-oo"},
        {DecibelFormatter::instance, 1.0f, "0.000"},
        {DecibelFormatter::instance, 2.0f, "6.021"},
        {DecibelFormatter::instance, 0.5f, "-6.021"},
        {PlainFormatter::instance, 15.0f, "15.000"},
        {PlainFormatter::instance, -0.25f, "-0.250"},
    };
    // For example 20 log10(2) is 6.0206, written as "6.021"; 0 and -1 have no logarithm and read
    // as "-oo".
    for (const Case& c : cases)
        EXPECT_EQ(formatted(c.formatter, c.value), c.text) << c.value;

    Held p(new EffectParameter(0, 1));
    // Another formatter goes in first, so that the null below visibly brings back the plain one.
    p->setFormatter(&DecibelFormatter::instance);
    p->setFormatter(nullptr);
    EXPECT_EQ(&p->formatter(), &PlainFormatter::instance);
}
