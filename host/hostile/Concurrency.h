// The three kinds of caller a plug-in meets, at once: an audio thread
// processing blocks, a host thread setting parameters, switching programs and
// reading texts, and the user-interface thread (the caller's) opening, idling
// and closing the editor. Shared by the stress tests and fxhost check.
#pragma once

#include <atomic>

#include "HostileSequence.h"

namespace hostile {

struct ConcurrencyResult {
    long notFinite = 0; // output samples that were not finite
    long blocks = 0;    // processed by the audio thread
    int openings = 0;   // of the editor that succeeded
    int cycles = 0;     // of the user-interface thread
};

// The audio thread: blocks of clean input in separate buffers until `stop`,
// counting the output samples that are not finite and the blocks done.
void processUntilStopped(host::HostedPlugin& plugin, std::atomic<bool>& stop, std::atomic<long>& notFinite,
                         std::atomic<long>& blocks);

// Runs the audio and host threads while this thread opens, idles and closes the
// editor (in the editor host's window, where there is one and the plug-in has
// an editor) at least `cycles` times and until the audio thread has done
// `blocks` blocks. The plug-in is expected resumed.
ConcurrencyResult runConcurrently(host::HostedPlugin& plugin, const EditorHost& editor, int cycles, long blocks,
                                  Journal& journal);

} // namespace hostile
