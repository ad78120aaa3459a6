/*
 * Creates the plug-in's entry point, which builds a Clipper for a host.
 */
#include "Clipper.h"
#include "shell/PluginEntry.h"

VANDREL_PLUGIN_ENTRY(shell::createWithHost<Clipper>(host))
