/*
 * Registers window classes under one lock, so that editors on different threads cannot both
 * register the same one.
 */
#include "KitWindows.h"

#include <mutex>

#include "shell/Module.h"

namespace kitwindows {

namespace {

std::mutex classLock;

} // namespace

bool classReady(const char* name, platform::WindowProcedure procedure, bool& registered)
{
    std::lock_guard<std::mutex> hold(classLock);
    // A failed registration leaves the flag false, so the next call tries again.
    if (!registered)
        registered = platform::registerWindowClass(name, procedure, shell::moduleHandle());
    return registered;
}

} // namespace kitwindows
