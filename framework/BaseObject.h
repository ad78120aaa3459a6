// Root of the framework's object model. Plain objects die at their first
// release; counted ones when the last reference is released.
#pragma once

#include <atomic>
#include <cstdint>

class BaseObject {
public:
    BaseObject() = default;
    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;

    virtual void retain() {}
    virtual void release() { delete this; }
    virtual bool isEqual(const BaseObject* other) const { return other == this; }
    virtual ~BaseObject() = default;
};

// Starts with one reference, held by whoever created the object. Handing the
// object to an owning collection or registry hands over that reference.
class RefCounted : public BaseObject {
public:
    void retain() override { count_.fetch_add(1, std::memory_order_relaxed); }
    void release() override
    {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t referenceCount() const { return count_.load(std::memory_order_relaxed); }

protected:
    RefCounted() = default;
    ~RefCounted() override = default;

private:
    std::atomic<int32_t> count_{1};
};
