// The LV2 entry of one deliverable: the library's own VST 2 entry function,
// kept inside the library, behind the one adapter. VANDREL_LV2_URI names the plug-in.
#include "shell/lv2/Lv2Plugin.h"

extern "C" AEffect* vandrelPluginMain(audioMasterCallback host) __asm__("main");

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const LV2_Descriptor* const descriptor = shell::lv2::pluginDescriptor(VANDREL_LV2_URI, vandrelPluginMain);
    return index == 0 ? descriptor : nullptr;
}
