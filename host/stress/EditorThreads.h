// Editors driven as hosts drive them: opened, idled while their parameters
// change, closed, over and over; several on one thread, or each on a thread of
// its own inside a top-level window made on that thread, as hosts that give
// every plug-in window a thread do. The concurrency tests run them on an X
// server of their own; editor_threads runs the two-thread case in the Windows
// builds, under Wine.
#pragma once

#include <string>

#include "host/loader/PluginHost.h"
#include "platform/Window.h"

namespace stress {

// A top-level window of the calling thread: the parent a host gives an editor.
class ParentWindow {
public:
    ParentWindow();
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    // The native window to hand to effEditOpen, or null when none could be made.
    void* window() const { return window_ ? platform::nativeWindow(window_) : nullptr; }
    // What a host's message loop does between idle calls: this thread's messages.
    void pump() const;

private:
    platform::WindowHandle window_ = nullptr;
};

// On the calling thread, every cycle: opens the editor of each plug-in in
// parent, idles them in turn a few times while their parameters change, and
// closes them. The number of editors that opened.
int cycleEditors(host::HostedPlugin* const* plugins, int count, const ParentWindow& parent, int cycles,
                 unsigned seed);

struct EditorThreadsRun {
    int openings[2] = {0, 0}; // editors opened, per thread
    std::string error;        // why a thread could not take part; empty when both did
};

// One plug-in of each library (the same library twice, or two) on a thread
// of its own, created, cycled and closed there.
EditorThreadsRun runEditorThreads(const host::PluginLibrary& first, const host::PluginLibrary& second, int cycles);

} // namespace stress
