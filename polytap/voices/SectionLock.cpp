// The one place that knows which system lock SectionLock wraps.
#include "polytap/voices/SectionLock.h"

#include <new>

#ifdef _WIN32
#include <windows.h>
using SystemLock = CRITICAL_SECTION;
#else
#include <mutex>
using SystemLock = std::recursive_mutex; // recursive like a critical section
#endif

namespace {
SystemLock& systemLock(unsigned char* storage)
{
    // The lock lives in raw bytes, where placement new built it; launder makes the cast pointer
    // refer to that object.
    return *std::launder(reinterpret_cast<SystemLock*>(storage));
}
} // namespace

#ifdef _WIN32
SectionLock::SectionLock()
{
    static_assert(sizeof(SystemLock) <= sizeof storage && alignof(SystemLock) <= 16, "lock storage too small");
    InitializeCriticalSection(new (storage) SystemLock);
}

SectionLock::~SectionLock()
{
    DeleteCriticalSection(&systemLock(storage));
}

void SectionLock::enter()
{
    EnterCriticalSection(&systemLock(storage));
}

void SectionLock::leave()
{
    LeaveCriticalSection(&systemLock(storage));
}
#else
SectionLock::SectionLock()
{
    // A platform whose mutex outgrows the storage fails to compile here instead of overrunning it.
    static_assert(sizeof(SystemLock) <= sizeof storage && alignof(SystemLock) <= 16, "lock storage too small");
    new (storage) SystemLock;
}

SectionLock::~SectionLock()
{
    // The destructor is called by hand and nothing is deleted, because placement new allocated no
    // memory.
    systemLock(storage).~SystemLock();
}

void SectionLock::enter()
{
    systemLock(storage).lock();
}

void SectionLock::leave()
{
    systemLock(storage).unlock();
}
#endif

bool SectionLock::tryEnter()
{
    // The lock is held once this returns, so the caller owes a leave().
    enter();
    return true;
}
