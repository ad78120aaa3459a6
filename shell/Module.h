// The library's module handle, kept for editors that load resources and make
// windows. On Windows DllMain stores it; elsewhere it is found on first use.
#pragma once

namespace shell {

// The handle of the library this code is linked into (an HINSTANCE on Windows).
void* moduleHandle();
void setModuleHandle(void* handle);

// One per library that keeps its handle this way (reverb, chorus): attach stores
// the handle and initialises the system's common controls.
class PluginModule {
public:
    static PluginModule& instance();
    void attach(void* handle);
    void* handle() const { return moduleHandle_ ? moduleHandle_ : moduleHandle(); }

private:
    void* moduleHandle_ = nullptr;
};

} // namespace shell

#if defined(_WIN32)
#include <windows.h>
// Stores the module handle on every call (VandrelEQ, Polytap).
#define VANDREL_MODULE_ENTRY_STORE_HANDLE                                                           \
    extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)                 \
    {                                                                                               \
        (void)reason; (void)reserved;                                                               \
        shell::setModuleHandle(module);                                                             \
        return TRUE;                                                                                \
    }
// Attaches the library's PluginModule on process attach only (reverb, chorus).
#define VANDREL_MODULE_ENTRY_PLUGIN_MODULE                                                          \
    extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)                 \
    {                                                                                               \
        (void)reserved;                                                                             \
        if (reason == DLL_PROCESS_ATTACH)                                                           \
            shell::PluginModule::instance().attach(module);                                         \
        return TRUE;                                                                                \
    }
#else
#define VANDREL_MODULE_ENTRY_STORE_HANDLE
#define VANDREL_MODULE_ENTRY_PLUGIN_MODULE
#endif
