// A value that one thread writes and others read without a lock. Relaxed
// ordering: each value is whole, no ordering between values is promised; on
// the targets here a load or store is the plain instruction.
#pragma once

#include <atomic>

template <typename T>
class SharedValue {
public:
    SharedValue(T initial = T()) : value(initial) {}
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;
    operator T() const { return value.load(std::memory_order_relaxed); }
    SharedValue& operator=(T v)
    {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value;
};
