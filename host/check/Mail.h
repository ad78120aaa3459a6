// What a check running in a child process leaves for fxhost check: the calls
// it made last (written before each call, so they survive a crash or a hang)
// and its findings. Laid out in memory the two processes share; the child
// writes, the parent reads once the child has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/hostile/HostileSequence.h"

namespace check {

enum class Severity : char { kNote = 'N', kWarn = 'W', kFail = 'F', kSkip = 'S', kFatal = 'X' };

struct Finding {
    Severity severity;
    std::string text;
};

constexpr size_t kJournalEntries = 24;
constexpr size_t kJournalEntryBytes = 200;
constexpr size_t kFindingBytes = 1 << 20;

struct MailLayout {
    uint32_t finished;     // the check returned
    uint32_t truncated;    // findings were dropped for want of room
    uint64_t callsMade;    // calls recorded so far; the last kJournalEntries are kept
    uint32_t findingBytes; // used of `findings`
    char journal[kJournalEntries][kJournalEntryBytes];
    char findings[kFindingBytes]; // "<severity><text>\n" each
};

class Mail : public hostile::Journal {
public:
    // `memory` holds a zeroed MailLayout.
    explicit Mail(void* memory) : layout_(static_cast<MailLayout*>(memory)) {}

    void record(const char* call) override;
    void add(Severity severity, const std::string& text);
    void finish() { layout_->finished = 1; }

    bool finished() const { return layout_->finished != 0; }
    bool truncated() const { return layout_->truncated != 0; }
    // The last calls recorded, oldest first, and how many were made in all.
    std::vector<std::string> calls() const;
    uint64_t callsMade() const { return layout_->callsMade; }
    std::vector<Finding> findings() const;

private:
    MailLayout* layout_;
};

} // namespace check
