/*
 * Gives the host its system services through one set of functions written twice, on Win32 and C
 * runtime calls or on POSIX and glibc calls, with _WIN32 choosing the set that is built. A change
 * to one set usually needs its counterpart in the other. Output streams come from openStream,
 * which both public open functions share, and replaceFile moves a finished file into place. The
 * open and move functions report failure through their return value and put the reason in error.
 * No state is kept between calls.
 */
#include "System.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// (after windows.h, which it needs)
#include <psapi.h>
#else
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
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

// Goes straight to descriptor 2, past the stdio buffers, and allocates nothing. The text must end
// in a zero byte, as strlen sets the length.
void writeStderrNow(const char* text)
{
    _write(2, text, (unsigned)strlen(text));
}

// Describes the path itself: the attributes of a link are its own, not those of its target.
PathKind pathKind(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Devices (NUL, CON, COM1 ...) and pipes have no attributes but open.
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return PathKind::kMissing;
        // The type has to be read while the handle is open. NUL, for example, gives FILE_TYPE_CHAR
        // and so kDevice.
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        return type == FILE_TYPE_CHAR ? PathKind::kDevice : type == FILE_TYPE_PIPE ? PathKind::kFifo : PathKind::kOther;
    }
    // Tested before the folder bit because a link to a folder carries both bits and must count as
    // a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::kFolder;
    return PathKind::kRegular;
}

namespace {

bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    // Access 0 asks for metadata only, full sharing avoids clashes with other users of the file,
    // and FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok;
}

} // namespace

// Compares volume serial number and file index, so two spellings of a path, or a link and its
// target, compare equal. False when either path cannot be opened.
bool sameFile(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return fileIdentity(a, x) && fileIdentity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

namespace {

// Opens in two steps, descriptor then stream, because the exclusive-create flag belongs to _open.
// _O_BINARY keeps 0x0A bytes in samples from being widened to CR LF.
std::FILE* openStream(const std::string& path, int flags, bool& exists, std::string& error)
{
    const int fd = _open(path.c_str(), flags | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    // Read before _fdopen can change errno. EEXIST tells the caller that the name is taken, as
    // opposed to any other failure.
    exists = fd < 0 && errno == EEXIST;
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!file) {
        // The reason is taken before _close, which may set errno itself. The descriptor is closed
        // here because no stream took it over.
        error = std::strerror(errno);
        if (fd >= 0)
            _close(fd);
    }
    return file;
}

} // namespace

std::FILE* createNewFile(const std::string& path, bool& exists, std::string& error)
{
    return openStream(path, _O_CREAT | _O_EXCL, exists, error);
}

std::FILE* openExistingForWriting(const std::string& path, std::string& error)
{
    bool exists = false;
    return openStream(path, 0, exists, error);
}

// Does nothing here: the new file keeps the permissions Windows gave it.
void copyPermissions(const std::string&, std::FILE*) {}

bool canSeek(std::FILE* file)
{
    return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_DISK;
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails, so the finished file must already
// be on the destination's volume.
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
    // The API tells the structure's version by its size, so cb must be set before the call. If the
    // call fails, both figures stay 0.
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        use.allocated = (long long)counters.PrivateUsage;
        use.resident = (long long)counters.WorkingSetSize;
    }
    return use;
}

// Reads the numeric block first, then the texts. The pointers VerQueryValueA hands out point into
// data, so each text is copied into entries before data goes away.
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
        // Each 32-bit half holds two 16-bit parts: 0x00010002 and 0x00030004 print as 1.2.3.4.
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
    // The texts are stored per language and code page, and the first listed pair is used. Language
    // 0x0409 with code page 0x04b0 gives the block name 040904b0, which is also the fallback when
    // no pair is listed.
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
        // A key the library lacks is left out. The length may count the terminating zero, so
        // strnlen trims it.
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

void writeStderrNow(const char* text)
{
    const ssize_t written = write(STDERR_FILENO, text, strlen(text));
    (void)written;
}

// Uses lstat so that a link is reported as kLink, even a dangling one, instead of as its target.
PathKind pathKind(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return PathKind::kMissing;
    if (S_ISLNK(status.st_mode))
        return PathKind::kLink;
    if (S_ISREG(status.st_mode))
        return PathKind::kRegular;
    if (S_ISDIR(status.st_mode))
        return PathKind::kFolder;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return PathKind::kDevice;
    if (S_ISFIFO(status.st_mode))
        return PathKind::kFifo;
    return PathKind::kOther;
}

// Uses stat, unlike pathKind, so links are followed: a link and its target share device and inode
// and compare equal.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

namespace {

std::FILE* openStream(const std::string& path, int flags, bool& exists, std::string& error)
{
    // O_CLOEXEC keeps the descriptor out of programs started later with exec. The mode 0666 is
    // narrowed by the umask, typically to 0644.
    const int fd = open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0666);
    exists = fd < 0 && errno == EEXIST;
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!file) {
        error = std::strerror(errno);
        if (fd >= 0)
            close(fd);
    }
    return file;
}

} // namespace

std::FILE* createNewFile(const std::string& path, bool& exists, std::string& error)
{
    return openStream(path, O_CREAT | O_EXCL, exists, error);
}

// Flags of 0 neither create nor truncate, and fdopen with "wb" does not truncate either, so old
// content stays until it is overwritten.
std::FILE* openExistingForWriting(const std::string& path, std::string& error)
{
    bool exists = false;
    return openStream(path, 0, exists, error);
}

// Works on the open stream, so the file's name does not matter. The mask keeps the nine rwx bits
// and drops set-user-ID, set-group-ID and sticky: 04755 becomes 0755.
void copyPermissions(const std::string& from, std::FILE* to)
{
    struct stat status;
    // When it fails the new file keeps the default permissions.
    if (stat(from.c_str(), &status) == 0 && fchmod(fileno(to), status.st_mode & 0777) != 0)
        return;
}

// Seeking by 0 leaves the position alone, and fails on a pipe or FIFO.
bool canSeek(std::FILE* file)
{
    return lseek(fileno(file), 0, SEEK_CUR) >= 0;
}

// rename swaps the name in one step but only within one file system, so the source must be on the
// destination's.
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
    // Large blocks are mapped outside the heap proper and counted in hblkhd, so both figures are
    // needed.
    use.allocated = (long long)(heap.uordblks + heap.hblkhd);
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The second field is the resident size in pages: 5000 pages of 4096 bytes make 20480000
        // bytes.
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
