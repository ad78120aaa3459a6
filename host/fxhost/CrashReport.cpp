#include "CrashReport.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

#include "platform/HostSystem.h"

namespace fxhost {

namespace {

constexpr size_t kPathBytes = 4096;

// Filled before a crash can need them: a signal handler may not allocate.
char subjectLine[kPathBytes + 64] = "fxhost: the plug-in crashed";
std::mutex subjectWriters; // the jobs of a batch open their instances at once
char unfinished[kMaxUnfinishedFiles][kPathBytes];
std::atomic<bool> unfinishedSet[kMaxUnfinishedFiles];

const struct {
    int signal;
    const char* what;
} kCrashSignals[] = {{SIGSEGV, " (segmentation fault)\n"},
                     {SIGABRT, " (aborted)\n"},
                     {SIGFPE, " (arithmetic fault)\n"},
                     {SIGILL, " (illegal instruction)\n"}};

void onCrash(int signal)
{
    platform::writeStderrNow(subjectLine);
    for (const auto& crash : kCrashSignals)
        if (crash.signal == signal)
            platform::writeStderrNow(crash.what);
    for (int slot = 0; slot < kMaxUnfinishedFiles; ++slot)
        if (unfinishedSet[slot].load())
            platform::removeFileNow(unfinished[slot]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void copyBounded(char* to, size_t room, const std::string& text)
{
    const size_t length = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(to, text.data(), length);
    to[length] = 0;
}

} // namespace

void reportCrashes()
{
    for (const auto& crash : kCrashSignals)
        std::signal(crash.signal, onCrash);
}

void setCrashSubject(const std::string& pluginPath)
{
    std::lock_guard<std::mutex> hold(subjectWriters);
    copyBounded(subjectLine, sizeof subjectLine, "fxhost: " + pluginPath + ": the plug-in crashed");
}

void setUnfinishedFile(int slot, const std::string& path)
{
    if (slot < 0 || slot >= kMaxUnfinishedFiles)
        return;
    unfinishedSet[slot].store(false);
    // A path too long to keep whole is better left than a wrong file removed.
    if (path.empty() || path.size() >= kPathBytes)
        return;
    copyBounded(unfinished[slot], kPathBytes, path);
    unfinishedSet[slot].store(true);
}

} // namespace fxhost
