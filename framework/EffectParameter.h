// A plug-in value in its own units between a fixed minimum and maximum, seen
// by the host on a normalised 0 ... 1 scale. Listeners hear every change
// synchronously, in the order they were added; an unchanged value notifies nobody.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>

#include "BaseObject.h"
#include "Collections.h"
#include "TextString.h"

class EffectParameter;

// Writes a parameter's value as text for editors. Stateless; shared instances only.
class ValueFormatter {
public:
    virtual void format(TextString& out, const EffectParameter& parameter) const = 0;

protected:
    constexpr ValueFormatter() = default;
    ~ValueFormatter() = default;
};

// The value with three decimals.
class PlainFormatter final : public ValueFormatter {
public:
    constexpr PlainFormatter() = default;
    void format(TextString& out, const EffectParameter& parameter) const override;
    static const PlainFormatter instance;
};

// 20 log10 of the value with three decimals; "-oo" for 0 and below.
class DecibelFormatter final : public ValueFormatter {
public:
    constexpr DecibelFormatter() = default;
    void format(TextString& out, const EffectParameter& parameter) const override;
    static const DecibelFormatter instance;
};

// Calls a member function of its target when a parameter changes. It equals
// its target, so the target can remove its listener with removeEqual(target).
// Not counted: the parameter that holds it destroys it on release.
class ParameterListener : public BaseObject {
public:
    // Null when the listener cannot be allocated (addListener ignores null).
    template <class Target>
    static ParameterListener* create(Target* target, void (Target::*handler)(EffectParameter&));

    bool isEqual(const BaseObject* other) const override { return other == target_; }
    ~ParameterListener() override = default;
    virtual void parameterChanged(EffectParameter& parameter) = 0;

    BaseObject* target() const { return target_; }

protected:
    explicit ParameterListener(BaseObject* target) : target_(target) {}

private:
    BaseObject* target_;
};

class EffectParameter : public RefCounted {
public:
    // Holds 0.0 until first set, even where 0 lies outside the range.
    EffectParameter(float minimum, float maximum);

    virtual void setNormalized(float x);
    virtual float normalized() const;

    float value() const { return value_.load(std::memory_order_relaxed); }
    float minimum() const { return minimum_; }
    float maximum() const { return maximum_; }
    // Not-a-number yields the minimum.
    float clamp(float v) const;
    void setValue(float v);

    // Listeners are told on whatever thread sets the value, while editors add
    // and remove theirs on the user-interface thread: a walk through them never
    // waits, and a change waits until no other thread's walk can still reach
    // what it drops. Adding and removing happen on one thread at a time.

    // Takes over the caller's reference; null is ignored.
    void addListener(ParameterListener* listener);
    // Owns its listeners: removing one releases it.
    const ObjectList& listeners() const { return listeners_; }
    // Removes (and releases) the first listener bound to target, once no other
    // thread is telling it. A listener may remove itself while it is told.
    bool removeListener(const BaseObject* target);

    // Null selects PlainFormatter.
    void setFormatter(const ValueFormatter* formatter);
    const ValueFormatter& formatter() const { return *formatter_; }
    void formatValue(TextString& out) const { formatter_->format(out, *this); }

protected:
    ~EffectParameter() override;

private:
    // The listeners in the order they were added, as walks see them: a slot is
    // nulled when its listener goes, and a full table is replaced by a larger copy.
    struct ListenerTable {
        int32_t capacity = 0;
        std::atomic<int32_t> used{0};
        std::atomic<ParameterListener*>* slots = nullptr;
        ListenerTable* retiredNext = nullptr; // replaced while this thread walked it
    };
    static ListenerTable* newTable(int32_t capacity);
    static void deleteTable(ListenerTable* table);
    void notifyListeners();
    // Returns once the walks in flight are this thread's own.
    void waitForOtherWalks() const;
    // A table no walk may reach any more: freed now, or kept until this thread's own walks are done.
    void retire(ListenerTable* table);

    ObjectList listeners_; // owns them; touched only by adding and removing
    std::atomic<ListenerTable*> table_{nullptr};
    std::atomic<int32_t> walks_{0};
    ListenerTable* retired_ = nullptr;
    // Written by the setting thread, read by the audio and editor threads.
    std::atomic<float> value_{0.0f};
    const float minimum_;
    const float maximum_;
    const ValueFormatter* formatter_;
};

namespace framework_detail {

template <class Target>
class BoundListener final : public ParameterListener {
public:
    typedef void (Target::*Handler)(EffectParameter&);
    BoundListener(Target* target, Handler handler) : ParameterListener(target), object_(target), handler_(handler) {}
    void parameterChanged(EffectParameter& parameter) override
    {
        if (object_ && handler_)
            (object_->*handler_)(parameter);
    }

private:
    Target* object_;
    Handler handler_;
};

} // namespace framework_detail

template <class Target>
ParameterListener* ParameterListener::create(Target* target, void (Target::*handler)(EffectParameter&))
{
    static_assert(std::is_base_of<BaseObject, Target>::value, "a listener's target is a BaseObject");
    return new (std::nothrow) framework_detail::BoundListener<Target>(target, handler);
}
