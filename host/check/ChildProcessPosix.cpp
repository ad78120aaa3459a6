/*
 * Runs a check body in a forked child that shares an anonymous mapping with the parent, and sorts
 * the way it ended into a ChildOutcome. The child's stdout and stderr go to one temporary file,
 * which the parent reads back after the wait. runChild polls for the end, kills the child on
 * overrun, and otherwise combines the wait status with the finished mark in the mail. The mail has
 * to be cleared before each fork, or a mark from the preceding check would pass for this one's.
 */
#include "ChildProcess.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace check {

namespace {

// A number outside the table keeps the bare form, such as "signal 40".
std::string signalName(int number)
{
    static const struct {
        int number;
        const char* name;
    } kNames[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},
                  {SIGABRT, "SIGABRT"}, {SIGTRAP, "SIGTRAP"}, {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"},
                  {SIGSYS, "SIGSYS"},   {SIGPIPE, "SIGPIPE"}, {SIGINT, "SIGINT"}};
    std::string text = "signal " + std::to_string(number);
    for (const auto& entry : kNames)
        if (entry.number == number) {
            const char* what = strsignal(number);
            text += std::string(" (") + entry.name + (what ? std::string(", ") + what : "") + ")";
        }
    return text;
}

// The end of what the child wrote into `fd`, as lines.
std::vector<std::string> outputTail(int fd)
{
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size <= 0)
        return {};
    // With 40000 bytes in the file, from is 7232 and the last 32768 are read; from > 0 then has
    // outputLines drop the line that was cut into.
    const off_t from = size > (off_t)kOutputTail ? size - (off_t)kOutputTail : 0;
    std::string text((size_t)(size - from), '\0');
    if (pread(fd, &text[0], text.size(), from) != (ssize_t)text.size())
        return {};
    return outputLines(text, from > 0);
}

} // namespace

SharedMail::SharedMail()
{
    // MAP_SHARED lets the parent see what the child writes after the fork; a private mapping would
    // give the child its own copy.
    void* memory = mmap(nullptr, sizeof(MailLayout), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    memory_ = memory == MAP_FAILED ? nullptr : memory;
}

SharedMail::~SharedMail()
{
    if (memory_)
        munmap(memory_, sizeof(MailLayout));
}

void SharedMail::clear()
{
    std::memset(memory_, 0, sizeof(MailLayout));
}

std::string SharedMail::name() const
{
    return "";
}

void* openParentMail(const std::string&)
{
    return nullptr;
}

void prepareChild() {}

ChildOutcome runChild(const std::function<void()>& body, const std::vector<std::string>&, double timeoutSeconds,
                      SharedMail& mail)
{
    ChildOutcome outcome;
    mail.clear();
    // The child's output goes to a file of no name, read back once it has ended.
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/fxhost-check-XXXXXX";
    const int output = mkstemp(&pattern[0]);
    if (output < 0) {
        outcome.description = "cannot make a temporary file for the check's output";
        return outcome;
    }
    // The open descriptor keeps the file alive without its name, so nothing stays in the folder
    // however either process ends.
    unlink(pattern.c_str());
    // Text still buffered here would be copied by the fork and flushed a second time, into the
    // child's output.
    std::fflush(stdout);
    std::fflush(stderr);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(output);
        outcome.description = std::string("cannot start a process: ") + std::strerror(errno);
        return outcome;
    }
    if (pid == 0) {
        // Ends with fxhost, should fxhost be ended first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        close(output);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips the exit handlers and static destructors inherited from the parent; it also skips
        // stdio's flush, hence the two calls above.
        _exit(0);
    }

    int status = 0;
    bool ended = false;
    const auto deadline = started + std::chrono::duration<double>(timeoutSeconds);
    auto pause = std::chrono::microseconds(200);
    while (!ended) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            ended = true;
            break;
        }
        if (got < 0 && errno != EINTR)
            break;
        // Tested after waitpid, so a child already seen to have ended does not count as an
        // overrun.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so that no zombie remains and its output is complete before
            // it is read.
            waitpid(pid, &status, 0);
            outcome.kind = ChildOutcome::Kind::kTimedOut;
            break;
        }
        std::this_thread::sleep_for(pause);
        // Doubles from 200 microseconds up to 12.8 ms: short checks are noticed quickly, long ones
        // cost few wake-ups.
        if (pause < std::chrono::milliseconds(10))
            pause *= 2;
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.output = outputTail(output);
    close(output);
    if (outcome.kind == ChildOutcome::Kind::kTimedOut) {
        char text[96];
        std::snprintf(text, sizeof text, "did not finish within %g s and was ended", timeoutSeconds);
        outcome.description = text;
        return outcome;
    }
    if (!ended) {
        outcome.kind = ChildOutcome::Kind::kNotStarted;
        outcome.description = std::string("lost the check's process: ") + std::strerror(errno);
    } else if (WIFSIGNALED(status)) {
        outcome.kind = ChildOutcome::Kind::kCrashed;
        outcome.code = WTERMSIG(status);
        outcome.description = signalName(WTERMSIG(status));
        if (mail.mail().finished())
            outcome.description += " after the check was done (closing the plug-in or unloading its library)";
    } else if (mail.mail().finished() && WEXITSTATUS(status) == 0) {
        // Status 0 alone is not enough: a plug-in that calls exit(0) itself would give it without
        // the finished mark.
        outcome.kind = ChildOutcome::Kind::kFinished;
    } else {
        outcome.kind = ChildOutcome::Kind::kExited;
        outcome.code = WEXITSTATUS(status);
        outcome.description = "the process ended with exit status " + std::to_string(WEXITSTATUS(status)) +
                              (mail.mail().finished() ? " after the check" : " before the check was done");
    }
    return outcome;
}

} // namespace check
