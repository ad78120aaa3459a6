// The few system services below the plug-ins that are not windows: a
// recursive lock and the debugger's output. SystemWin32.cpp and
// SystemPosix.cpp implement them.
#pragma once

namespace platform {

// A Win32 critical section on Windows, a std::recursive_mutex elsewhere:
// recursive on every system, so a thread that holds the lock may enter it
// again (and must leave as often).
class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void enter();
    void leave();

private:
    // Room for the system's lock object, constructed in place so that no
    // system header reaches the users of this class.
    alignas(16) unsigned char storage[64];
};

// Text for a developer's debugger: OutputDebugStringA on Windows; elsewhere
// there is no such output and nothing is written.
void writeDebuggerOutput(const char* text);

} // namespace platform
