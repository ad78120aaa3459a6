// The few operating-system services fxhost needs, one implementation per system.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fxhost {

bool stderrIsTerminal();
bool stdoutIsTerminal();
int processId();
// Moves a finished file over its destination in one step (replacing it).
bool replaceFile(const std::string& from, const std::string& to, std::string& error);
// Removes a file with nothing but the system call: safe inside a signal handler.
void removeFileNow(const char* path);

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

} // namespace fxhost
