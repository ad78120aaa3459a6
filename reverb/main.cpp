/*
 * Supplies the plug-in's entry points, which build a ReverbPlugin for the host.
 */
#include "ReverbPlugin.h"
#include "shell/Module.h"
#include "shell/PluginEntry.h"

VANDREL_PLUGIN_ENTRY(shell::createThenAttachHost<ReverbPlugin>(host))
VANDREL_MODULE_ENTRY_PLUGIN_MODULE
