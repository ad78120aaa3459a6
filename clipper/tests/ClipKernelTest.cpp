// The clipping loop in each of its forms against the rule written out sample by sample,
// compared bit for bit: vector bodies, the tails after them, NaN, infinities, signed
// zeros and subnormals, both processing calls, in place and overlapping buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "clipper/ClipKernel.h"

namespace {

float rule(float in, const ClipGains& g)
{
    const float x = g.input * in;
    return (x > g.level ? g.level : (x < -g.level ? -g.level : x)) * g.output;
}

uint32_t bits(float value)
{
    uint32_t b;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

std::vector<float> testSignal(size_t n)
{
    const float specials[] = {0.0f,     -0.0f,    1e-40f, -1e-40f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::nanf(""), 1e30f, -2.5f, 0.3133f};
    std::vector<float> signal(n);
    for (size_t i = 0; i < n; ++i)
        signal[i] = i % 7 == 3 ? specials[(i / 7) % 10] : 1.7f * std::sin(0.37f * (float)i);
    return signal;
}

std::vector<ClipKernel> kernels()
{
    std::vector<ClipKernel> all = {ClipKernel::kPlain, ClipKernel::kSse};
    if (fastestClipKernel() == ClipKernel::kAvx)
        all.push_back(ClipKernel::kAvx);
    return all;
}

const ClipGains kGainCases[] = {
    {1.135f, 0.3133f, 2.19f},                   // "Fuzzer"
    {1.0f, 1.0f, 1.0f},                         // unity
    {1.5f, 0.0f, 3.0f},                         // zero level
    {1.2f, -0.5f, 1.0f},                        // a negative level from a host
    {1.0f, std::nanf(""), 2.0f},                // a NaN level
    {1.0f, std::numeric_limits<float>::infinity(), 0.5f},
};

} // namespace

TEST(ClipKernel, EveryFormFollowsTheRuleToTheBit)
{
    for (ClipKernel kernel : kernels())
        for (const ClipGains& gains : kGainCases)
            for (size_t frames : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 33u, 63u, 512u, 515u}) {
                // one frame of offset so that vector loads are not all aligned
                const std::vector<float> source = testSignal(frames + 1);
                const float* in = source.data() + 1;
                std::vector<float> replaced(frames, 99.0f), added(frames);
                for (size_t i = 0; i < frames; ++i)
                    added[i] = 0.25f * (float)i;
                const std::vector<float> addedBefore = added;
                clipChannel<false>(kernel, in, replaced.data(), (VstInt32)frames, gains);
                clipChannel<true>(kernel, in, added.data(), (VstInt32)frames, gains);
                for (size_t i = 0; i < frames; ++i) {
                    SCOPED_TRACE(testing::Message() << "kernel " << (int)kernel << ", level " << gains.level
                                                    << ", frames " << frames << ", sample " << i);
                    ASSERT_EQ(bits(replaced[i]), bits(rule(in[i], gains)));
                    ASSERT_EQ(bits(added[i]), bits(addedBefore[i] + rule(in[i], gains)));
                }
            }
}

TEST(ClipKernel, InPlaceAndOverlappingBuffers)
{
    const ClipGains gains = kGainCases[0];
    for (ClipKernel kernel : kernels()) {
        std::vector<float> buffer = testSignal(100);
        std::vector<float> expected(buffer.size());
        for (size_t i = 0; i < buffer.size(); ++i)
            expected[i] = rule(buffer[i], gains);
        clipChannel<false>(kernel, buffer.data(), buffer.data(), (VstInt32)buffer.size(), gains);
        for (size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(bits(buffer[i]), bits(expected[i])) << "in place, sample " << i;

        // Output three samples behind the input: each sample reads what the one
        // three before it wrote, as in a loop of single samples.
        std::vector<float> shifted = testSignal(103);
        std::vector<float> reference = shifted;
        for (size_t i = 0; i < 100; ++i)
            reference[i + 3] = rule(reference[i], gains);
        clipChannel<false>(kernel, shifted.data(), shifted.data() + 3, 100, gains);
        for (size_t i = 0; i < shifted.size(); ++i)
            ASSERT_EQ(bits(shifted[i]), bits(reference[i])) << "overlapping, sample " << i;
    }
}
