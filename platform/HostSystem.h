// The few operating-system services host programs (fxhost) need besides
// windows: HostSystemWin32.cpp and HostSystemPosix.cpp implement them, with the
// files opened for writing in HostSystemFiles.cpp.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace platform {

bool stderrIsTerminal();
bool stdoutIsTerminal();
// Moves a finished file over its destination in one step (replacing it).
bool replaceFile(const std::string& from, const std::string& to, std::string& error);
// Removes a file with nothing but the system call: safe inside a signal handler.
void removeFileNow(const char* path);
// Writes a text to stderr with nothing but the system call: safe inside a signal handler.
void writeStderrNow(const char* text);

// What a path names, without following a symbolic link at its end.
enum class PathKind { kMissing, kRegular, kFolder, kLink, kDevice, kFifo, kOther };
PathKind pathKind(const std::string& path);
// True when both paths name one existing file (the same file system object, through
// hard and symbolic links alike).
bool sameFile(const std::string& a, const std::string& b);
// Creates a new file that did not exist, never through a link planted at its name
// (null and `exists` true when something is there already).
std::FILE* createNewFile(const std::string& path, bool& exists, std::string& error);
// Opens an existing device or FIFO for writing, creating and truncating nothing.
std::FILE* openExistingForWriting(const std::string& path, std::string& error);
// Gives a new file the permission bits of the file it is to replace.
void copyPermissions(const std::string& from, std::FILE* to);
bool canSeek(std::FILE* file);

// Memory the process holds: bytes allocated and not yet freed (the C heap on Linux,
// private committed bytes on Windows), and bytes resident in physical memory.
struct MemoryUse {
    long long allocated = 0;
    long long resident = 0;
};
MemoryUse memoryUse();

// Texts of a library's version resource (Windows; empty elsewhere or when it has none),
// as (key, text) pairs in a fixed order.
std::vector<std::pair<std::string, std::string>> versionResource(const std::string& libraryPath);

} // namespace platform
