/*
 * Runs plug-in editors through repeated open, idle and close cycles inside a parent window made by
 * the calling thread. runEditorThreads starts two threads; each builds its own plug-in instance
 * and ParentWindow and passes them to cycleEditors, which also takes several plug-ins on one
 * thread. Each thread writes its count and error to slots of its own, read after both joins, so
 * these need no lock.
 */
#include "EditorThreads.h"

#include <mutex>
#include <random>
#include <thread>

#include "platform/HostInput.h"

namespace stress {

namespace {

constexpr const char* kParentClass = "StressHostWindow";
constexpr int kIdlesPerOpening = 3;

// Two threads may construct their first ParentWindow at the same moment: one registers the class,
// the other waits until that is done.
std::once_flag parentClass;

void editorThread(const host::PluginLibrary& library, int cycles, unsigned seed, int& openings, std::string& error)
{
    // Declared before parent, so on return the window is destroyed first and the instance after
    // it, both on this thread.
    host::HostedPlugin plugin;
    if (!plugin.create(library)) {
        error = plugin.error();
        return;
    }
    ParentWindow parent;
    if (!parent.window()) {
        error = "no parent window could be made";
        return;
    }
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(256);
    plugin.resume();
    host::HostedPlugin* const plugins[] = {&plugin};
    openings = cycleEditors(plugins, 1, parent, cycles, seed);
    plugin.suspend();
}

} // namespace

ParentWindow::ParentWindow()
{
    std::call_once(parentClass, [] { platform::registerWindowClass(kParentClass, platform::defaultProcedure, nullptr); });
    window_ = platform::createWindow(kParentClass, nullptr, platform::WindowKind::kTopLevel, nullptr, 0, 0, 800, 600);
    if (window_)
        platform::showWindow(window_);
}

ParentWindow::~ParentWindow()
{
    if (window_)
        platform::destroyWindow(window_);
}

void ParentWindow::pump() const
{
    if (window_)
        platform::dispatchThreadMessages();
}

int cycleEditors(host::HostedPlugin* const* plugins, int count, const ParentWindow& parent, int cycles,
                 unsigned seed)
{
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int openings = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int p = 0; p < count; ++p)
            openings += plugins[p]->dispatch(effEditOpen, 0, 0, parent.window()) != 0;
        for (int i = 0; i < kIdlesPerOpening; ++i) {
            parent.pump();
            for (int p = 0; p < count; ++p) {
                // With no parameters the modulus below would divide by zero.
                const VstInt32 params = plugins[p]->effect()->numParams;
                if (params > 0)
                    plugins[p]->setParameter((VstInt32)(random() % (unsigned)params), unit(random));
                plugins[p]->dispatch(effEditIdle);
            }
        }
        // Closed in turns, first or last opened first.
        for (int p = 0; p < count; ++p)
            plugins[cycle % 2 ? p : count - 1 - p]->dispatch(effEditClose);
    }
    // Reaches count * cycles when every open returns nonzero: 2 plug-ins over 20 cycles give 40.
    return openings;
}

EditorThreadsRun runEditorThreads(const host::PluginLibrary& first, const host::PluginLibrary& second, int cycles)
{
    EditorThreadsRun run;
    std::string errors[2];
    std::thread a(editorThread, std::cref(first), cycles, 5u, std::ref(run.openings[0]), std::ref(errors[0]));
    std::thread b(editorThread, std::cref(second), cycles, 9u, std::ref(run.openings[1]), std::ref(errors[1]));
    a.join();
    b.join();
    // If both threads fail, only the first one's message is kept.
    run.error = !errors[0].empty() ? errors[0] : errors[1];
    return run;
}

} // namespace stress
