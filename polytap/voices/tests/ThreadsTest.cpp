// Parameters set on one thread while another processes, as hosts and
// modulators do. Meant for the ThreadSanitizer build as much as for this one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "polytap/voices/FilteredDelayVoice.h"
#include "polytap/voices/Modulator.h"

namespace {

// Checks that a voice and a modulator can be set from one thread while another processes them. The
// setter thread sweeps all parameters with ordinary and absurd values until done is set, while the
// main thread ticks the modulator and runs the voice both through process and through the prepare,
// filter and finish calls. The target keeps its value in an atomic because both the modulator and
// the test's threads are meant to run without locks.
class Target : public ModulationTarget {
public:
    float getParameter(VstInt32 index) override { return index == 0 ? value.load() : 0.0f; }
    void setParameter(VstInt32 index, float v) override
    {
        if (index == 0)
            value.store(v);
    }
    void setParameterAutomated(VstInt32 index, float v) override { setParameter(index, v); }
    float getSampleRate() const override { return 44100.0f; }

    std::atomic<float> value{0.0f};
};

} // namespace

TEST(ThreadsTest, SettingWhileProcessingStaysInsideTheLineAndTable)
{
    FilteredDelayVoice voice;
    voice.setDelay(56000);
    // Must follow setDelay: the line keeps the size reached here, so delays set later by the other
    // thread cannot move the memory being processed.
    voice.freezeSize();
    Target target;
    StepModulator modulator;
    modulator.setTarget(&target);
    modulator.setStepCount(8);
    modulator.reset();
    modulator.setPower(true);
    modulator.setSync(false);
    modulator.setSpeed(0.001f);

    std::atomic<bool> done{false};
    std::thread setter([&] {
        const float values[] = {0.0f, 0.3f, 1.0f, 2.5f, 11.0f, 1e30f, -1.0f, 0.5f};
        for (unsigned i = 0; !done.load(); ++i) {
            const float v = values[i % 8];
            voice.setParameter((VstInt32)(i % FilteredDelayVoice::kParameterCount), v);
            voice.setSampleRate(i % 2 ? 48000.0f : 44100.0f);
            modulator.setParameter((VstInt32)(i % Modulator::kParameterCount), v);
            // The sweep also hits the modulator's power and index parameters, so both are put back
            // each round; otherwise it could stay off or aim at an index that Target ignores.
            modulator.setPower(true);
            modulator.setTargetIndex(0);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });
    std::vector<float> input(512, 0.25f), output(512, 0.0f);
    for (int block = 0; block < 300; ++block) {
        modulator.tick(512, 120.0, block % 2 == 0);
        voice.process(input.data(), output.data(), 512, 22050.0f);
        if (voice.prepareBlock(512, 22050.0f)) {
            FilteredDelayVoice* list[] = {&voice};
            FilteredDelayVoice::filterPrepared(list, 1, 512);
            voice.finishBlock(input.data(), output.data(), 512);
        }
    }
    done.store(true);
    // Joined before the final check and before the objects captured by reference go out of scope.
    setter.join();
    EXPECT_EQ(voice.lineLength(), 560000);
}
