// The parameters that changed since an editor last looked: marked from any
// thread without waiting (the audio thread included), taken on the editor's
// own thread at its idle.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/AEffect.h"

class ParameterChanges {
public:
    // Room for every parameter of the suite's kit editors and the few
    // notices they give numbers beyond their parameters.
    static constexpr VstInt32 kCapacity = 256;

    // Any thread; a number outside 0 ... kCapacity - 1 is ignored.
    void mark(VstInt32 index)
    {
        if (index >= 0 && index < kCapacity)
            words[index / 64].fetch_or((uint64_t)1 << (index % 64), std::memory_order_release);
    }

    // Unmarks everything and calls take(index) for each number that was
    // marked, in increasing order. A mark made meanwhile stays for the next take.
    template <class Take>
    void take(Take&& taken)
    {
        for (VstInt32 w = 0; w < kWords; ++w) {
            if (words[w].load(std::memory_order_relaxed) == 0)
                continue;
            for (uint64_t bits = words[w].exchange(0, std::memory_order_acquire); bits; bits &= bits - 1)
                taken(w * 64 + (VstInt32)__builtin_ctzll(bits));
        }
    }

    void clear()
    {
        for (std::atomic<uint64_t>& word : words)
            word.store(0, std::memory_order_relaxed);
    }

private:
    static constexpr VstInt32 kWords = kCapacity / 64;
    std::atomic<uint64_t> words[kWords] = {};
};
