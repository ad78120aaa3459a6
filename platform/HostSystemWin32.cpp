/*
 * Implements the host's system services with Win32 calls and the C runtime. Path questions are
 * answered from attributes or from a short-lived handle, which is closed before the answer is
 * returned. Memory figures come from the process status interface, and version texts are looked up
 * in one in-memory copy of the library's version block. The functions share no state.
 */
#include "platform/HostSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// (after windows.h, which it needs)
#include <psapi.h>

namespace platform {

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool stdoutIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

void writeStderrNow(const char* text)
{
    _write(2, text, (unsigned)strlen(text));
}

PathKind pathKind(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Devices (NUL, CON, COM1 ...) and pipes have no attributes but open.
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return PathKind::kMissing;
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        // Reached when attributes could not be read but the path still opened: consoles and
        // similar are devices, pipes count as FIFOs.
        return type == FILE_TYPE_CHAR ? PathKind::kDevice : type == FILE_TYPE_PIPE ? PathKind::kFifo : PathKind::kOther;
    }
    // Tested before the folder bit, because a link to a folder carries both bits and must be
    // reported as a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::kFolder;
    return PathKind::kRegular;
}

namespace {

bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    // Asking for no access rights is enough to query identity, and sharing everything avoids
    // conflicts with other users of the file. The backup flag is what allows a folder to be
    // opened. Links are followed to their target.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok;
}

} // namespace

bool sameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    // The volume's serial number with both halves of the file index identifies the file. If either
    // path cannot be opened, the answer is false.
    return fileIdentity(a, x) && fileIdentity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// Nothing is copied here; the new file keeps the permissions it was created with.
void copyPermissions(const std::string&, std::FILE*) {}

bool canSeek(std::FILE* file)
{
    // Asks for the kind of handle instead of trying a seek: disk files qualify, consoles and pipes
    // do not.
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_DISK;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error)
{
    // Write-through makes the call return after the move has reached the disk. Copying is not
    // allowed by these flags, so a destination on another volume fails.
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
    // The extended structure is passed under the type of the basic one; the size tells the system
    // to fill PrivateUsage as well. On failure both figures stay 0.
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
    // The pointers that VerQueryValueA returns lead into data, so they are valid just as long as
    // that buffer lives.
    if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
        char text[64];
        // Each 32-bit half packs two 16-bit parts: 0x00010002 and 0x00030004 print as 1.2.3.4.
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
    // The first language and code page listed choose the text block: 0x0409 with 0x04b0 gives
    // \StringFileInfo\040904b0\. Without a usable list that same block is tried as a default.
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                       &length) &&
        translations && length >= sizeof(Translation))
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translations[0].language,
                      translations[0].codePage);
    else
        std::snprintf(block, sizeof block, "\\StringFileInfo\\040904b0\\");

    // This order is the order of the results, after the two numeric entries.
    static const char* const kKeys[] = {"FileVersion", "ProductVersion", "FileDescription", "InternalName",
                                        "OriginalFilename", "ProductName", "CompanyName", "LegalCopyright"};
    for (const char* key : kKeys) {
        char* value = nullptr;
        length = 0;
        const std::string query = std::string(block) + key;
        // Keys that the resource lacks are skipped. The reported length may include the
        // terminating zero, so the text is cut at the first zero within it.
        if (VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) && value &&
            length > 0)
            entries.emplace_back(key, std::string(value, strnlen(value, length)));
    }
    return entries;
}

} // namespace platform
