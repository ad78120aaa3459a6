/*
 * Holds the unscaled size and the root view that a derived open sets; a null root view means
 * closed, and getRect, close and idle each test for it.
 */
#include "ToolkitEditor.h"

#include "toolkit/Widgets.h"

ToolkitEditor::ToolkitEditor(AudioEffect* effect, int32_t width, int32_t height) : AEffEditor(effect)
{
    size.top = 0;
    size.left = 0;
    size.bottom = (int16_t)height;
    size.right = (int16_t)width;
}

ToolkitEditor::~ToolkitEditor() { close(); }

VstInt32 ToolkitEditor::getRect(ERect** out)
{
    const int scale = rootView && rootView->window() ? platform::windowScale(rootView->window())
                                                     : platform::editorScale(systemWindow);
    // The host receives a pointer to this member; at scale 2, 232 by 144 becomes 464 by 288.
    shown = {(int16_t)(size.top * scale), (int16_t)(size.left * scale), (int16_t)(size.bottom * scale),
             (int16_t)(size.right * scale)};
    *out = &shown;
    return 1;
}

void ToolkitEditor::close()
{
    if (toolkit::RootView* root = rootView) {
        // Cleared before the release, so a call arriving during teardown finds the editor closed.
        rootView = nullptr;
        root->release();
    }
}

void ToolkitEditor::idle()
{
    if (rootView)
        rootView->repaintNoted();
    AEffEditor::idle();
    platform::pumpEvents();
}

VstInt32 ToolkitEditor::setKnobMode(VstInt32 mode)
{
    if (mode == 0 || mode == 1)
        toolkit::knobMode = 0;
    else if (mode == 2)
        toolkit::knobMode = 1;
    return 0;
}
