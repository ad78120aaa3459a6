/*
 * Holds a clamped value, tells listeners when it changes and formats it as text. Listeners are
 * kept twice: listeners_ owns them, while notifyListeners walks an atomic slot table without a
 * lock. Removing a listener or growing the table publishes the change first, then waits for the
 * walks of other threads before anything is released or freed. The per-thread record of walks lets
 * a listener make such changes from its own callback without waiting for itself. Changes to the
 * listeners take no lock against each other, so they must come from one thread at a time.
 */
#include "EffectParameter.h"

#include <cmath>
#include <thread>

namespace {

// The parameters whose listeners this thread is telling now, innermost last.
// Deeper chains are not recorded and count as this thread's own walks.
constexpr int kRecordedWalks = 64;
thread_local const EffectParameter* walking[kRecordedWalks];
thread_local int walkDepth = 0;

int32_t ownWalks(const EffectParameter* parameter)
{
    int32_t own = walkDepth > kRecordedWalks ? walkDepth - kRecordedWalks : 0;
    // A parameter appears more than once when a listener sets it again, so matches are summed: a
    // record of A, B, A gives 2 for A.
    for (int i = 0; i < walkDepth && i < kRecordedWalks; ++i)
        own += walking[i] == parameter;
    return own;
}

} // namespace

const PlainFormatter PlainFormatter::instance;
const DecibelFormatter DecibelFormatter::instance;

void PlainFormatter::format(TextString& out, const EffectParameter& parameter) const
{
    out.format("%.3f", (double)parameter.value());
}

void DecibelFormatter::format(TextString& out, const EffectParameter& parameter) const
{
    // A value of 1.0 gives "0.000" and 0.5 gives "-6.021"; zero and below have no logarithm.
    const float v = parameter.value();
    if (v > 0.0f)
        out.format("%.3f", 20.0 * std::log10((double)v));
    else
        out.assign("-oo");
}

EffectParameter::EffectParameter(float minimum, float maximum)
    : minimum_(minimum), maximum_(maximum), formatter_(&PlainFormatter::instance)
{
    listeners_.setOwnsItems(true);
}

float EffectParameter::clamp(float v) const
{
    // NaN fails both comparisons, so without its own test it would be returned and stored.
    if (std::isnan(v) || v < minimum_)
        return minimum_;
    if (v > maximum_)
        return maximum_;
    return v;
}

void EffectParameter::setValue(float v)
{
    const float c = clamp(v);
    // Compared after clamping: at a maximum of 10, setting 12 notifies nobody. This also stops the
    // recursion when a listener sets the value it was just told.
    if (c == value())
        return;
    value_.store(c, std::memory_order_relaxed);
    notifyListeners();
}

// No allocation, no waiting: the walk is counted so that changes to the
// listeners wait for it. Counting and reading are sequentially consistent, so
// a change that sees no walk in flight has its nulled slot or new table seen
// by every later walk.
void EffectParameter::notifyListeners()
{
    walks_.fetch_add(1);
    if (walkDepth < kRecordedWalks)
        walking[walkDepth] = this;
    ++walkDepth;
    if (const ListenerTable* table = table_.load()) {
        // Read once, so a listener added during this walk is first told at the next change.
        const int32_t used = table->used.load();
        for (int32_t i = 0; i < used; ++i)
            if (ParameterListener* listener = table->slots[i].load())
                listener->parameterChanged(*this);
    }
    --walkDepth;
    walks_.fetch_sub(1);
}

void EffectParameter::waitForOtherWalks() const
{
    // This thread's own walks cannot end while it waits here, so waiting for zero would never
    // finish.
    while (walks_.load() > ownWalks(this))
        std::this_thread::yield();
}

EffectParameter::ListenerTable* EffectParameter::newTable(int32_t capacity)
{
    ListenerTable* table = new (std::nothrow) ListenerTable;
    if (!table)
        return nullptr;
    table->slots = new (std::nothrow) std::atomic<ParameterListener*>[(size_t)capacity];
    if (!table->slots) {
        delete table;
        return nullptr;
    }
    // Relaxed stores are enough, as no other thread can see the table before it is published.
    for (int32_t i = 0; i < capacity; ++i)
        table->slots[i].store(nullptr, std::memory_order_relaxed);
    table->capacity = capacity;
    return table;
}

void EffectParameter::deleteTable(ListenerTable* table)
{
    if (table)
        delete[] table->slots;
    delete table;
}

void EffectParameter::retire(ListenerTable* table)
{
    waitForOtherWalks();
    if (table) {
        table->retiredNext = retired_;
        retired_ = table;
    }
    // A walk further up this thread's stack may still be reading an old table, so the tables stay
    // listed until a later call made outside any walk.
    if (ownWalks(this) > 0)
        return;
    while (ListenerTable* old = retired_) {
        retired_ = old->retiredNext;
        deleteTable(old);
    }
}

EffectParameter::~EffectParameter()
{
    deleteTable(table_.load());
    retire(nullptr);
}

void EffectParameter::setNormalized(float x)
{
    // With a range of -10 to 10, 0.75 gives 5.
    setValue(minimum_ + (maximum_ - minimum_) * x);
}

float EffectParameter::normalized() const
{
    // A range of zero width would divide by zero.
    if (maximum_ == minimum_)
        return 0.0f;
    return (value() - minimum_) / (maximum_ - minimum_);
}

void EffectParameter::addListener(ParameterListener* listener)
{
    if (!listener)
        return;
    ListenerTable* table = table_.load();
    if (!table || table->used.load() == table->capacity) {
        constexpr int32_t kFirstCapacity = 4;
        ListenerTable* grown = newTable(table ? 2 * table->capacity : kFirstCapacity);
        if (!grown) {
            listener->release();
            return;
        }
        // Nulled slots are left behind: a full table of 4 with one removed becomes a table of 8
        // with 3 used.
        int32_t kept = 0;
        for (int32_t i = 0; table && i < table->used.load(); ++i)
            if (ParameterListener* present = table->slots[i].load())
                grown->slots[kept++].store(present);
        grown->used.store(kept);
        table_.store(grown);
        retire(table);
        table = grown;
    }
    const int32_t before = listeners_.count();
    if (listeners_.add(listener) == before)
        return; // not stored, and released
    const int32_t slot = table->used.load();
    // The listener is already owned by listeners_ here, and walks reach its slot only once used is
    // raised.
    table->slots[slot].store(listener);
    table->used.store(slot + 1);
}

bool EffectParameter::removeListener(const BaseObject* target)
{
    BaseObject* listener = listeners_.findEqual(target);
    if (!listener)
        return false;
    if (ListenerTable* table = table_.load())
        for (int32_t i = 0; i < table->used.load(); ++i)
            if (table->slots[i].load() == listener) {
                table->slots[i].store(nullptr);
                break;
            }
    // Another thread may have read the pointer just before the slot was nulled, so the listener is
    // released only after such walks end.
    waitForOtherWalks();
    return listeners_.remove(listener);
}

void EffectParameter::setFormatter(const ValueFormatter* formatter)
{
    // Only the pointer is kept, so a formatter must live as long as it is set here.
    formatter_ = formatter ? formatter : &PlainFormatter::instance;
}
