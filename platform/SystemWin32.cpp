/*
 * Keeps a CRITICAL_SECTION inside the lock's own bytes and hands debugger text straight to the
 * system.
 */
#include "platform/System.h"

#include <new>

#include <windows.h>

namespace platform {

namespace {
CRITICAL_SECTION& section(unsigned char* storage)
{
    return *std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}
} // namespace

RecursiveLock::RecursiveLock()
{
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof storage && alignof(CRITICAL_SECTION) <= 16,
                  "lock storage too small");
    // Placement new only yields a typed address in storage; the system call makes the section
    // usable, so it must precede any enter.
    InitializeCriticalSection(new (storage) CRITICAL_SECTION);
}

RecursiveLock::~RecursiveLock()
{
    DeleteCriticalSection(&section(storage));
}

void RecursiveLock::enter()
{
    EnterCriticalSection(&section(storage));
}

void RecursiveLock::leave()
{
    LeaveCriticalSection(&section(storage));
}

void writeDebuggerOutput(const char* text)
{
    OutputDebugStringA(text);
}

} // namespace platform
