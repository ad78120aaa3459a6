// Base of Polytap's shared objects: one reference held by the creator, the
// object deletes itself when the last reference is dropped. Objects held by
// value (the plug-in's voices and modulators) are never released.
#pragma once

#include <atomic>
#include <cstdint>

class CountedObject {
public:
    CountedObject() = default;
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;
    virtual ~CountedObject() = default;

    // Drops one reference; the object is deleted when none is left.
    virtual void release()
    {
        if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    virtual void retain() { count.fetch_add(1, std::memory_order_relaxed); }
    virtual int32_t referenceCount() const { return count.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count{1};
};
