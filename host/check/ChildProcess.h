// Runs one check in a process of its own, so that a plug-in that crashes,
// hangs or ends the process takes only that process down, and a watchdog ends
// it when it overruns its time. On Linux the child is a fork of this process
// and runs a function; on Windows it is this program started again with
// arguments (there is no fork). Both share a Mail with the parent.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Mail.h"

namespace check {

// Memory shared with the children, zeroed before each one starts.
class SharedMail {
public:
    SharedMail();
    ~SharedMail();
    SharedMail(const SharedMail&) = delete;
    SharedMail& operator=(const SharedMail&) = delete;

    bool valid() const { return memory_ != nullptr; }
    void clear();
    Mail mail() { return Mail(memory_); }
    // How a started child finds it (Windows: the inherited handle), for its command line.
    std::string name() const;

private:
    void* memory_ = nullptr;
    void* handle_ = nullptr;
};

// In a started child (Windows): the parent's mail by the name on the command line; null when it is not there.
void* openParentMail(const std::string& name);

struct ChildOutcome {
    enum class Kind {
        kFinished, // the check returned
        kExited,   // the process ended without the check returning (exit status in `code`)
        kCrashed,  // a signal (Linux) or an exception (Windows) ended it; `code` is its number
        kTimedOut, // the watchdog ended it
        kNotStarted,
    };
    Kind kind = Kind::kNotStarted;
    long long code = 0;
    std::string description; // e.g. "signal 11 (SIGSEGV, segmentation fault)"
    double seconds = 0.0;
    std::vector<std::string> output; // the last lines the child printed (the plug-in's, a sanitizer's report)
};

// Runs `body` in a fork (Linux) or this program with `arguments` (Windows) and
// waits for it at most `timeoutSeconds`. `mail` is read to tell a finished
// check from a process that ended early.
ChildOutcome runChild(const std::function<void()>& body, const std::vector<std::string>& arguments,
                      double timeoutSeconds, SharedMail& mail);

// How much of the end of a check process's output is kept.
constexpr size_t kOutputTail = 32768;

// The lines of the end of a process's output; with `cut` the first, partial one is dropped.
std::vector<std::string> outputLines(const std::string& text, bool cut);

// In a started child: crashes end the process with their exception code, with no dialog or debugger.
void prepareChild();

} // namespace check
