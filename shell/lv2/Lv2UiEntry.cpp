// The LV2 user-interface entry of a deliverable with an editor.
#include "shell/lv2/Lv2Ui.h"

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    static const LV2UI_Descriptor* const descriptor = shell::lv2::uiDescriptor(VANDREL_LV2_URI);
    return index == 0 ? descriptor : nullptr;
}
