// Parameter values in the plug-in's own terms: the text it shows for a value, and
// the value at which it shows a text.
#pragma once

#include <string>

#include "host/loader/PluginHost.h"

namespace fxhost {

// The display text and the label, e.g. "6.00 dB".
std::string shownText(host::HostedPlugin& plugin, int index);

// The normalised value at which parameter `index` shows `text`: through the plug-in's own
// text-to-value call where it answers it, else by a search over its display (numbers
// compared as the display rounds them, other texts in any case). Leaves the parameter
// changed; false with the nearest texts it shows when none matches.
bool valueForText(host::HostedPlugin& plugin, int index, const std::string& text, float& value, std::string& error);

} // namespace fxhost
