#include "Module.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#include <commctrl.h>
#else
#include <dlfcn.h>
#endif

namespace shell {

namespace {
// Editors on several threads may be first to ask.
std::atomic<void*> storedHandle{nullptr};
}

void setModuleHandle(void* handle)
{
    storedHandle = handle;
}

void* moduleHandle()
{
#if !defined(_WIN32)
    if (!storedHandle) { // the base address of this library identifies it
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(&moduleHandle), &info))
            storedHandle = info.dli_fbase;
    }
#endif
    return storedHandle;
}

PluginModule& PluginModule::instance()
{
    static PluginModule module;
    return module;
}

void PluginModule::attach(void* handle)
{
    moduleHandle_ = handle;
    setModuleHandle(handle);
#if defined(_WIN32)
    InitCommonControls();
#endif
}

} // namespace shell
