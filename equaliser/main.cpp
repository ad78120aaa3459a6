/*
 * Gives the entry macro the expression that creates an EqualiserEdit.
 */
#include "EqualiserEdit.h"
#include "shell/Module.h"
#include "shell/PluginEntry.h"

VANDREL_MODULE_ENTRY_STORE_HANDLE
VANDREL_PLUGIN_ENTRY(shell::createWithHost<EqualiserEdit>(host, &equaliserOutOfMemory))
