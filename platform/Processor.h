// What the processor runs, for the kernels that choose a form by it. Each asks
// once, when it chooses (at construction or when its library loads), never on
// the audio thread.
#pragma once

inline bool processorHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}
