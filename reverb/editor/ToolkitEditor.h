// Connects a window of the widget toolkit to the host's editor calls. The
// derived editor builds its view tree in open; close destroys it, and each
// opening starts afresh.
#pragma once

#include <cstdint>

#include "shell/AudioEffect.h"
#include "toolkit/View.h"

class ToolkitEditor : public AEffEditor {
public:
    ToolkitEditor(AudioEffect* effect, int32_t width, int32_t height);
    // Closes a window that is still open: its controls must not outlive the
    // plug-in whose parameters they drive.
    ~ToolkitEditor() override;

    // The size at the editor scale: the window's while open, else the one a
    // window made now would have (platform::editorScale).
    VstInt32 getRect(ERect** out) override;
    // Destroys the view tree: the controls let go of their parameters.
    void close() override;
    // The repaints that parameter changes on other threads noted, the update
    // flag as the interface base handles it, then the messages waiting for the
    // editor's windows (the X11 back end delivers them here).
    void idle() override;
    // 0 or 1: circular knob dragging, 2: linear, for every editor of the
    // library from the next press on; other modes change nothing.
    VstInt32 setKnobMode(VstInt32 mode) override;

    bool isOpen() const { return rootView != nullptr; }

protected:
    ERect size;
    toolkit::RootView* rootView = nullptr;

private:
    ERect shown; // size at the editor scale, as the host is told
};
