/*
 * Keeps a std::recursive_mutex inside the lock's own bytes, built by the constructor and reached
 * through a cast afterwards.
 */
#include "platform/System.h"

#include <mutex>
#include <new>

namespace platform {

namespace {
std::recursive_mutex& mutex(unsigned char* storage)
{
    return *std::launder(reinterpret_cast<std::recursive_mutex*>(storage));
}
} // namespace

RecursiveLock::RecursiveLock()
{
    static_assert(sizeof(std::recursive_mutex) <= sizeof storage && alignof(std::recursive_mutex) <= 16,
                  "lock storage too small");
    new (storage) std::recursive_mutex;
}

RecursiveLock::~RecursiveLock()
{
    // Placement new allocated nothing to delete, so the mutex is ended by hand; no thread may
    // still hold it.
    mutex(storage).~recursive_mutex();
}

void RecursiveLock::enter()
{
    mutex(storage).lock();
}

void RecursiveLock::leave()
{
    mutex(storage).unlock();
}

void writeDebuggerOutput(const char*) {}

} // namespace platform
