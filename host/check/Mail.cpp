/*
 * Keeps two records in the shared layout: a ring of recent calls and an append-only run of finding
 * lines. record and add write an entry's bytes first and raise the counter after, and calls and
 * findings read no further than those counters.
 */
#include "Mail.h"

#include <cstring>

namespace check {

void Mail::record(const char* call)
{
    char* entry = layout_->journal[layout_->callsMade % kJournalEntries];
    std::strncpy(entry, call, kJournalEntryBytes - 1);
    entry[kJournalEntryBytes - 1] = 0;
    ++layout_->callsMade;
}

void Mail::add(Severity severity, const std::string& text)
{
    // The severity in front and the newline behind add two bytes, so "gain" takes 6.
    const size_t need = text.size() + 2;
    if (layout_->findingBytes + need > kFindingBytes) {
        layout_->truncated = 1;
        return;
    }
    char* at = layout_->findings + layout_->findingBytes;
    at[0] = (char)severity;
    // findings splits at newlines, so one inside the text would cut the finding in two.
    for (size_t i = 0; i < text.size(); ++i)
        at[1 + i] = text[i] == '\n' || text[i] == '\r' || text[i] == 0 ? ' ' : text[i];
    at[need - 1] = '\n';
    layout_->findingBytes += (uint32_t)need;
}

std::vector<std::string> Mail::calls() const
{
    std::vector<std::string> calls;
    const uint64_t made = layout_->callsMade;
    // After 30 calls the ring holds calls 6 to 29.
    const uint64_t first = made > kJournalEntries ? made - kJournalEntries : 0;
    for (uint64_t i = first; i < made; ++i) {
        const char* entry = layout_->journal[i % kJournalEntries];
        calls.emplace_back(entry, strnlen(entry, kJournalEntryBytes));
    }
    return calls;
}

std::vector<Finding> Mail::findings() const
{
    std::vector<Finding> findings;
    const char* at = layout_->findings;
    // The count comes from the child, so it is capped to keep the read inside the array.
    const char* end = at + (layout_->findingBytes <= kFindingBytes ? layout_->findingBytes : kFindingBytes);
    while (at < end) {
        const char* line = static_cast<const char*>(std::memchr(at, '\n', (size_t)(end - at)));
        if (!line)
            break;
        findings.push_back({(Severity)at[0], std::string(at + 1, line)});
        at = line + 1;
    }
    return findings;
}

} // namespace check
