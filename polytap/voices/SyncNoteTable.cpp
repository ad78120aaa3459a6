/*
 * Turns a normalised value into a tempo note in two steps: entryFor picks an index without
 * limiting it, then noteLength and noteName each check that index through inTable. An index beyond
 * the table therefore reads no memory and yields one quarter note or "Invalid".
 */
#include "polytap/voices/SyncNoteTable.h"

#include "polytap/voices/Truncate.h"

namespace {

struct Note {
    const char* name;
    float quarters;
};

// Stored order, not sorted by length: from "1/32T" on, triplet, straight and
// dotted value of each note.
constexpr Note kNotes[SyncNoteTable::noteCount] = {
    {"1/256", 0.015625f}, {"1/128", 0.03125f}, {"1/64", 0.0625f},   {"1/32T", 1.0f / 12.0f},
    {"1/32", 0.125f},     {"1/32D", 0.1875f},  {"1/16T", 1.0f / 6.0f}, {"1/16", 0.25f},
    {"1/16D", 0.375f},    {"1/8T", 1.0f / 3.0f}, {"1/8", 0.5f},      {"1/8D", 0.75f},
    {"1/4T", 2.0f / 3.0f}, {"1/4", 1.0f},       {"1/4D", 1.5f},      {"1/2T", 4.0f / 3.0f},
    {"1/2", 2.0f},        {"1/2D", 3.0f},      {"1T", 8.0f / 3.0f}, {"1", 4.0f},
    {"1D", 6.0f},         {"2T", 16.0f / 3.0f}, {"2", 8.0f},        {"2D", 12.0f},
    {"4", 16.0f},
};

bool inTable(VstInt32 index)
{
    return index >= 0 && index < SyncNoteTable::noteCount;
}

} // namespace

float SyncNoteTable::noteLength(VstInt32 index)
{
    return inTable(index) ? kNotes[index].quarters : 1.0f;
}

const char* SyncNoteTable::noteName(VstInt32 index)
{
    return inTable(index) ? kNotes[index].name : "Invalid";
}

VstInt32 SyncNoteTable::entryFor(float value)
{
    // 0.5 gives 12, "1/4T", and 0.99 gives 23.76, cut to 23, so "4" needs the full 1.0.
    return truncateToInt32(24.0f * value);
}
