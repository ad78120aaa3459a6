// The ten programs Polytap ships with, in the text form the preset dump
// writes, so that an edited program can be pasted back into the table.
#pragma once

#include "polytap/ParameterMap.h"

namespace polytap {

constexpr int kNumPrograms = 10;

struct BuiltInProgram {
    char name[255];
    float values[kNumParams + 1]; // the parameters and the 0 the dump ends with
};

extern const BuiltInProgram kBuiltInPrograms[kNumPrograms];

} // namespace polytap
