/*
 * Opens files for writing as C streams, on top of the low-level open call of each system. The
 * block of constants and small wrappers hides the differences, and both public functions go
 * through one helper that differs just in the extra flags it is given. The caller owns the
 * returned stream, and closing it closes the descriptor too.
 */
#include "platform/HostSystem.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {

namespace {

#ifdef _WIN32
constexpr int kWriting = _O_WRONLY | _O_BINARY, kCreateNew = _O_CREAT | _O_EXCL, kPermissions = _S_IREAD | _S_IWRITE;
int openFile(const char* path, int flags, int permissions) { return _open(path, flags, permissions); }
std::FILE* streamOf(int fd) { return _fdopen(fd, "wb"); }
void closeFile(int fd) { _close(fd); }
#else
constexpr int kWriting = O_WRONLY | O_CLOEXEC, kCreateNew = O_CREAT | O_EXCL, kPermissions = 0666;
int openFile(const char* path, int flags, int permissions) { return open(path, flags, permissions); }
std::FILE* streamOf(int fd) { return fdopen(fd, "wb"); }
void closeFile(int fd) { close(fd); }
#endif

// A stream writing to the file the path names, opened with the extra flags;
// null with the reason in `error` when it cannot be had.
std::FILE* openStream(const std::string& path, int flags, bool& exists, std::string& error)
{
    const int fd = openFile(path.c_str(), flags | kWriting, kPermissions);
    exists = fd < 0 && errno == EEXIST;
    std::FILE* file = fd < 0 ? nullptr : streamOf(fd);
    if (!file) {
        // The reason is taken before the descriptor is closed, since closing may change errno.
        error = std::strerror(errno);
        if (fd >= 0)
            closeFile(fd);
    }
    return file;
}

} // namespace

std::FILE* createNewFile(const std::string& path, bool& exists, std::string& error)
{
    // Exclusive creation checks and creates in one system step, so no other process can slip a
    // file in between.
    return openStream(path, kCreateNew, exists, error);
}

std::FILE* openExistingForWriting(const std::string& path, std::string& error)
{
    bool exists = false;
    return openStream(path, 0, exists, error);
}

} // namespace platform
