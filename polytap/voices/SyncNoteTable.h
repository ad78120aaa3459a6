// Note values for tempo sync, shared by the delay voices and the modulators.
#pragma once

#include "shell/AEffect.h"

class SyncNoteTable {
public:
    static constexpr VstInt32 noteCount = 25;

    // Length in quarter notes; 1.0 outside 0 ... 24.
    static float noteLength(VstInt32 index);
    // "1/256" ... "4"; "Invalid" outside 0 ... 24.
    static const char* noteName(VstInt32 index);
    // Entry selected by a normalised value: integer part of 24 x value (1.0 gives
    // entry 24). Values outside 0 ... 1 give indices outside the table.
    static VstInt32 entryFor(float value);
};
