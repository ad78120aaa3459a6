#include "System.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
// (after windows.h, which it needs)
#include <psapi.h>
#else
#include <malloc.h>
#include <unistd.h>
#endif

namespace fxhost {

#if defined(_WIN32)

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool stdoutIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

int processId()
{
    return _getpid();
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error)
{
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = "cannot move the finished file to " + to + " (error " + std::to_string(GetLastError()) + ")";
    return false;
}

void removeFileNow(const char* path)
{
    _unlink(path);
}

MemoryUse memoryUse()
{
    MemoryUse use;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        use.allocated = (long long)counters.PrivateUsage;
        use.resident = (long long)counters.WorkingSetSize;
    }
    return use;
}

std::vector<std::pair<std::string, std::string>> versionResource(const std::string& libraryPath)
{
    std::vector<std::pair<std::string, std::string>> entries;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(libraryPath.c_str(), &ignored);
    if (size == 0)
        return entries;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(libraryPath.c_str(), 0, size, data.data()))
        return entries;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        char text[64];
        std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", (unsigned long)HIWORD(fixed->dwFileVersionMS),
                      (unsigned long)LOWORD(fixed->dwFileVersionMS), (unsigned long)HIWORD(fixed->dwFileVersionLS),
                      (unsigned long)LOWORD(fixed->dwFileVersionLS));
        entries.emplace_back("file version number", text);
        std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", (unsigned long)HIWORD(fixed->dwProductVersionMS),
                      (unsigned long)LOWORD(fixed->dwProductVersionMS),
                      (unsigned long)HIWORD(fixed->dwProductVersionLS),
                      (unsigned long)LOWORD(fixed->dwProductVersionLS));
        entries.emplace_back("product version number", text);
    }

    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    length = 0;
    char block[64];
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                       &length) &&
        translations && length >= sizeof(Translation))
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translations[0].language,
                      translations[0].codePage);
    else
        std::snprintf(block, sizeof block, "\\StringFileInfo\\040904b0\\");

    static const char* const kKeys[] = {"FileVersion", "ProductVersion", "FileDescription", "InternalName",
                                        "OriginalFilename", "ProductName", "CompanyName", "LegalCopyright"};
    for (const char* key : kKeys) {
        char* value = nullptr;
        length = 0;
        const std::string query = std::string(block) + key;
        if (VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value &&
            length > 0)
            entries.emplace_back(key, std::string(value, strnlen(value, length)));
    }
    return entries;
}

#else

bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

bool stdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

int processId()
{
    return (int)getpid();
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = "cannot move the finished file to " + to + " (" + std::strerror(errno) + ")";
    return false;
}

void removeFileNow(const char* path)
{
    unlink(path);
}

MemoryUse memoryUse()
{
    MemoryUse use;
    const struct mallinfo2 heap = mallinfo2();
    use.allocated = (long long)(heap.uordblks + heap.hblkhd);
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) == 2)
            use.resident = resident * (long long)sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    return use;
}

std::vector<std::pair<std::string, std::string>> versionResource(const std::string&)
{
    return {};
}

#endif

} // namespace fxhost
