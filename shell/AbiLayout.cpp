// Compile-time check of the descriptor layout hosts rely on, on every target.
#include <cstddef>

#include "AEffect.h"

namespace {
// Pointer width decides the layout, because the descriptor mixes pointers with 32-bit fields.
constexpr bool is64 = sizeof(void*) == 8;
// Picks the expected offset for the target being built: at(4, 8) is 4 on 32-bit and 8 on 64-bit.
constexpr size_t at(size_t offset32, size_t offset64) { return is64 ? offset64 : offset32; }
} // namespace

static_assert(offsetof(AEffect, magic) == 0, "magic");
// The 32-bit magic ends at 4, but an 8-byte pointer must start at a multiple of 8, so 64-bit
// targets have four bytes of padding here.
static_assert(offsetof(AEffect, dispatcher) == at(4, 8), "dispatcher");
static_assert(offsetof(AEffect, process) == at(8, 16), "process");
static_assert(offsetof(AEffect, setParameter) == at(12, 24), "setParameter");
static_assert(offsetof(AEffect, getParameter) == at(16, 32), "getParameter");
static_assert(offsetof(AEffect, numPrograms) == at(20, 40), "numPrograms");
static_assert(offsetof(AEffect, numParams) == at(24, 44), "numParams");
static_assert(offsetof(AEffect, numInputs) == at(28, 48), "numInputs");
static_assert(offsetof(AEffect, numOutputs) == at(32, 52), "numOutputs");
static_assert(offsetof(AEffect, flags) == at(36, 56), "flags");
// The second gap on 64-bit: flags ends at 60 and the next pointer-sized field starts at 64. On
// 32-bit it follows directly at 40.
static_assert(offsetof(AEffect, resvd1) == at(40, 64), "resvd1");
static_assert(offsetof(AEffect, resvd2) == at(44, 72), "resvd2");
static_assert(offsetof(AEffect, initialDelay) == at(48, 80), "initialDelay");
static_assert(offsetof(AEffect, realQualities) == at(52, 84), "realQualities");
static_assert(offsetof(AEffect, offQualities) == at(56, 88), "offQualities");
static_assert(offsetof(AEffect, ioRatio) == at(60, 92), "ioRatio");
// No gap on either target: ioRatio ends at 64 or 96, both already aligned for a pointer.
static_assert(offsetof(AEffect, object) == at(64, 96), "object");
static_assert(offsetof(AEffect, user) == at(68, 104), "user");
static_assert(offsetof(AEffect, uniqueID) == at(72, 112), "uniqueID");
static_assert(offsetof(AEffect, version) == at(76, 116), "version");
static_assert(offsetof(AEffect, processReplacing) == at(80, 120), "processReplacing");
static_assert(offsetof(AEffect, processDoubleReplacing) == at(84, 128), "processDoubleReplacing");
static_assert(offsetof(AEffect, future) == at(88, 136), "future");
static_assert(offsetof(VstTimeInfo, cycleEndPos) == 56 && offsetof(VstTimeInfo, timeSigNumerator) == 64 &&
                  offsetof(VstTimeInfo, flags) == 84,
              "VstTimeInfo");
static_assert(offsetof(VstSpeakerProperties, name) == 16 && offsetof(VstSpeakerProperties, type) == 80,
              "VstSpeakerProperties");
// The 8 bytes in front of the list are the base to which arrangementBytes in AudioEffect.cpp adds
// the speakers.
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8, "VstSpeakerArrangement");
static_assert(offsetof(VstPinProperties, flags) == 64 && offsetof(VstPinProperties, shortLabel) == 72,
              "VstPinProperties");
static_assert(offsetof(ERect, left) == 2 && offsetof(ERect, right) == 6, "ERect");
