/*
 * Defines the entry function through which a host creates PolytapPlugin instances.
 */
#include "polytap/PolytapPlugin.h"
#include "shell/Module.h"
#include "shell/PluginEntry.h"

VANDREL_PLUGIN_ENTRY(shell::createWithHost<PolytapPlugin>(host))
VANDREL_MODULE_ENTRY_STORE_HANDLE
