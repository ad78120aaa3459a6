// editor_threads PLUGIN [CYCLES]: the two-thread editor case for a plug-in
// library, in a build that has no test framework (the Windows builds, run
// under Wine). Exits 0 when every editor opened on both threads.
#include <cstdio>
#include <cstdlib>

#include "EditorThreads.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: editor_threads PLUGIN [CYCLES]\n");
        return 2;
    }
    const int cycles = argc == 3 ? std::atoi(argv[2]) : 40;
    if (cycles <= 0 || cycles > 100000) {
        std::fprintf(stderr, "editor_threads: CYCLES must be 1 to 100000\n");
        return 2;
    }
    host::PluginLibrary library;
    if (!library.load(argv[1])) {
        std::fprintf(stderr, "editor_threads: %s\n", library.error().c_str());
        return 1;
    }
    const stress::EditorThreadsRun run = stress::runEditorThreads(library, library, cycles);
    if (!run.error.empty()) {
        std::fprintf(stderr, "editor_threads: %s\n", run.error.c_str());
        return 1;
    }
    std::printf("editor_threads: %d and %d of %d openings\n", run.openings[0], run.openings[1], cycles);
    return run.openings[0] == cycles && run.openings[1] == cycles ? 0 : 1;
}
