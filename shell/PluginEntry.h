// The one entry function of every plug-in library. A deliverable instantiates
// it once with VANDREL_PLUGIN_ENTRY, naming how its plug-in object is made:
//
//   VANDREL_PLUGIN_ENTRY(shell::createWithHost<Clipper>(host))
//   VANDREL_PLUGIN_ENTRY(shell::createWithHost<EqualiserEdit>(host, &equaliserOutOfMemory))
//   VANDREL_PLUGIN_ENTRY(shell::createThenAttachHost<ReverbPlugin>(host))
//
// and picks the module entry its editor needs (see Module.h).
#pragma once

#include <new>
#include "AudioEffect.h"

namespace shell {

// A host that answers 0 to the version query is no host.
inline bool hostAnswers(audioMasterCallback host)
{
    return host && host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) != 0;
}

// The plug-in's constructor takes the host callback. A set failure flag makes
// the call fail after construction (and stays set for the life of the process).
template <class Plugin>
AEffect* createWithHost(audioMasterCallback host, const bool* failureFlag = nullptr)
{
    if (!hostAnswers(host))
        return nullptr;
    try {
        Plugin* plugin = new (std::nothrow) Plugin(host);
        if (!plugin)
            return nullptr;
        if (failureFlag && *failureFlag) {
            delete plugin;
            return nullptr;
        }
        return plugin->getAeffect();
    } catch (...) { // an allocation inside a constructor failed: report it, never unwind into the host
        return nullptr;
    }
}

// Framework plug-ins are constructed without a host; the callback is stored right after.
template <class Plugin>
AEffect* createThenAttachHost(audioMasterCallback host)
{
    if (!hostAnswers(host))
        return nullptr;
    try {
        Plugin* plugin = new (std::nothrow) Plugin();
        if (!plugin)
            return nullptr;
        plugin->setHostCallback(host);
        if (plugin->getAeffect()->magic != kEffectMagic) {
            delete plugin;
            return nullptr;
        }
        return plugin->getAeffect();
    } catch (...) {
        return nullptr;
    }
}

} // namespace shell

#if defined(_WIN32)
// Exported as plain "main" through the module-definition file.
#define VANDREL_PLUGIN_ENTRY(creation)                                                              \
    extern "C" AEffect* VST_CALL vandrelPluginMain(audioMasterCallback host);                      \
    extern "C" AEffect* VST_CALL vandrelPluginMain(audioMasterCallback host) { return creation; }
#else
#define VANDREL_PLUGIN_ENTRY(creation)                                                              \
    extern "C" __attribute__((visibility("default"))) AEffect* vandrelPluginMain(                  \
        audioMasterCallback host) __asm__("main");                                                  \
    extern "C" AEffect* vandrelPluginMain(audioMasterCallback host) { return creation; }
#endif
