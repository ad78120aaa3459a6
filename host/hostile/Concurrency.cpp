/*
 * Drives one plug-in from three threads at once and counts what comes of it. The calling thread
 * starts an audio loop and a host loop, then repeats editor cycles itself until both the cycle and
 * the block target are met. The threads share the plug-in and three atomics: a stop flag that both
 * loops poll, and two counters that the audio loop raises. No lock here orders their calls.
 */
#include "Concurrency.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace hostile {

namespace {

constexpr VstInt32 kFrames = 256;

} // namespace

void processUntilStopped(host::HostedPlugin& plugin, std::atomic<bool>& stop, std::atomic<long>& notFinite,
                         std::atomic<long>& blocks)
{
    const AEffect& e = *plugin.effect();
    std::vector<std::vector<float>> in((size_t)e.numInputs, std::vector<float>(kFrames));
    std::vector<std::vector<float>> out((size_t)e.numOutputs, std::vector<float>(kFrames));
    // One entry more than there are channels, so data() still points at an array when the plug-in
    // has no inputs or outputs.
    std::vector<float*> inputs(in.size() + 1, nullptr), outputs(out.size() + 1, nullptr);
    for (size_t c = 0; c < in.size(); ++c)
        inputs[c] = in[c].data();
    for (size_t c = 0; c < out.size(); ++c)
        outputs[c] = out[c].data();
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    while (!stop.load()) {
        for (auto& channel : in)
            for (float& x : channel)
                x = sample(random);
        plugin.processBlock(inputs.data(), outputs.data(), kFrames);
        for (const auto& channel : out)
            for (float y : channel)
                if (!std::isfinite(y))
                    notFinite.fetch_add(1);
        blocks.fetch_add(1);
    }
}

namespace {

// What a host's automation and its program list do meanwhile: values inside 0 ... 1 only.
void hostThread(host::HostedPlugin& plugin, std::atomic<bool>& stop)
{
    const VstInt32 params = plugin.effect()->numParams, programs = plugin.effect()->numPrograms;
    std::minstd_rand random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (long call = 0; !stop.load(); ++call) {
        const VstInt32 index = params > 0 ? (VstInt32)(random() % (unsigned)params) : 0;
        // Of 16 calls in a row, one each goes to the cases 0 to 3 and the other 12 set a
        // parameter.
        switch (call % 16) {
        case 0:
            if (programs > 0)
                plugin.setProgram((VstInt32)(random() % (unsigned)programs));
            break;
        case 1:
            (void)plugin.programName();
            break;
        case 2:
            (void)plugin.parameterDisplay(index);
            break;
        case 3:
            (void)plugin.getParameter(index);
            break;
        default:
            plugin.setParameter(index, unit(random));
            break;
        }
    }
}

} // namespace

ConcurrencyResult runConcurrently(host::HostedPlugin& plugin, const EditorHost& editor, int cycles, long blocks,
                                  Journal& journal)
{
    std::atomic<bool> stop{false};
    std::atomic<long> notFinite{0};
    std::atomic<long> done{0};
    // std::thread copies its arguments, and atomics cannot be copied, hence std::ref. The atomics
    // live in this frame, so both threads must be joined before it returns.
    std::thread audio(processUntilStopped, std::ref(plugin), std::ref(stop), std::ref(notFinite), std::ref(done));
    std::thread automation(hostThread, std::ref(plugin), std::ref(stop));

    ConcurrencyResult result;
    const bool hasEditor = (plugin.effect()->flags & effFlagsHasEditor) != 0;
    void* parent = editor.window();
    char call[96];
    // Both targets must be met: with 10 cycles and 1000 blocks asked for, 10 cycles that saw 400
    // blocks are followed by more.
    for (; result.cycles < cycles || done.load() < blocks; ++result.cycles) {
        std::snprintf(call, sizeof call, "cycle %d of the user-interface thread, %ld audio blocks done", result.cycles,
                      done.load());
        journal.record(call);
        if (hasEditor && parent && plugin.dispatch(effEditOpen, 0, 0, parent))
            ++result.openings;
        for (int i = 0; i < 5; ++i) {
            editor.pump();
            plugin.dispatch(effEditIdle);
            if (plugin.effect()->numParams > 0)
                (void)plugin.parameterDisplay(i % plugin.effect()->numParams);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Sent even when the open was refused or not tried, so the plug-in also meets a close
        // without an editor.
        plugin.dispatch(effEditClose);
    }
    // The counters are read only after both joins, when no thread can raise them any more.
    stop = true;
    audio.join();
    automation.join();
    result.notFinite = notFinite.load();
    result.blocks = done.load();
    return result;
}

} // namespace hostile
