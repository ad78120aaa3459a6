/*
 * Implements the host's system services with POSIX calls, glibc's heap statistics and the proc
 * file system. The functions share no state.
 */
#include "platform/HostSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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

PathKind pathKind(const std::string& path)
{
    struct stat status;
    // Any failure counts as missing, including a folder on the way that may not be searched.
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

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat x, y;
    // Device and inode together identify a file; two missing paths do not count as the same file.
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

void copyPermissions(const std::string& from, std::FILE* to)
{
    // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
    // sticky.
    struct stat status;
    // When it fails the new file keeps the default permissions.
    if (stat(from.c_str(), &status) == 0 && fchmod(fileno(to), status.st_mode & 0777) != 0)
        return;
}

bool canSeek(std::FILE* file)
{
    // Moving by zero changes nothing but fails on pipes and FIFOs.
    return lseek(fileno(file), 0, SEEK_CUR) >= 0;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error)
{
    // Both paths must be on one file system, because rename does not copy across.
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
    // Large blocks that the allocator maps separately are counted in hblkhd, not in uordblks, so
    // both are added.
    use.allocated = (long long)(heap.uordblks + heap.hblkhd);
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The second field counts resident pages: 2500 pages of 4096 bytes make 10240000 bytes. If
        // reading fails, the figure stays 0.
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

} // namespace platform
