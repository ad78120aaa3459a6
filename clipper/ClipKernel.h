// The clipper's one loop: out = clip(inputGain * in, -level .. level) * outputGain,
// written over the output or added to it. Plain, SSE and AVX forms give identical
// results to the bit; the plug-in takes the fastest the processor supports.
#pragma once

#include "shell/AEffect.h"

struct ClipGains {
    float input;  // applied before clipping
    float level;  // clip level, linear
    float output; // applied after clipping
};

enum class ClipKernel { kPlain, kSse, kAvx };

// The widest form this processor and system can run (a processor query: not on the audio thread).
ClipKernel fastestClipKernel();

// One channel. `in` and `out` may be the same buffer; buffers that overlap otherwise
// are processed one sample after the other.
template <bool accumulate>
void clipChannel(ClipKernel kernel, const float* in, float* out, VstInt32 frames, const ClipGains& gains);
