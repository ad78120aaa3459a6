/*
 * Writes output files so that a reader does not find a half-written regular file, and encodes
 * pictures as PNG in memory before any file is opened. An OutputFile goes through open, writes to
 * file() and commit; leaving out commit, or failing on the way, ends in discard, which closes the
 * streams and removes the temporary file. Which streams and names are set after open decides what
 * commit does: move a temporary file, copy a spool, or just flush and close. The whole-file
 * writers at the end run this sequence for a finished block of bytes.
 */
#include "OutputFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <zlib.h>

#include "platform/HostSystem.h"

namespace fxhost {

namespace {

// Most significant byte first, as PNG requires: 800 (0x320) becomes 00 00 03 20.
void putBig32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

// Appends length, type, data and checksum. The length counts the data alone, while the CRC covers
// type and data, which is why start is taken after the length is written. The type must have at
// least four characters, as exactly four are copied.
void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    putBig32(png, (uint32_t)data.size());
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBig32(png, (uint32_t)crc32(0, png.data() + start, (uInt)(png.size() - start)));
}

bool encodePng(const platform::Surface& picture, std::vector<uint8_t>& png)
{
    const int width = picture.width(), height = picture.height();
    std::vector<uint8_t> raw;
    // Each row takes one filter byte and three bytes per pixel: a picture of 100 by 50 needs 50 *
    // 301 = 15050 bytes.
    raw.reserve((size_t)height * (1 + (size_t)width * 3));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const platform::Pixel p = picture.pixel(x, y);
            raw.push_back((uint8_t)platform::redOf(p));
            raw.push_back((uint8_t)platform::greenOf(p));
            raw.push_back((uint8_t)platform::blueOf(p));
        }
    }
    // packed goes in as the room available and comes back as the bytes used; the resize below cuts
    // off the unused rest, which must not end up in the IDAT chunk.
    uLongf packed = compressBound((uLong)raw.size());
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, raw.data(), (uLong)raw.size(), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    z.resize(packed);

    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, (uint32_t)width);
    putBig32(header, (uint32_t)height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return true;
}

} // namespace

namespace {

constexpr int kMaxLinks = 40;

// The file a chain of symbolic links ends at (the path itself when it is none).
bool followLinks(const std::string& path, std::string& target, std::string& error)
{
    namespace fs = std::filesystem;
    fs::path at(path);
    // Up to 40 links are followed, so a loop of links ends in an error instead of running forever.
    // A link to a missing file is fine: the missing name becomes the target.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (platform::pathKind(at.string()) != platform::PathKind::kLink) {
            target = at.string();
            return true;
        }
        std::error_code code;
        const fs::path next = fs::read_symlink(at, code);
        if (code) {
            error = "cannot follow the link (" + code.message() + ")";
            return false;
        }
        // A relative link counts from the folder that holds it: /a/link pointing to b leads to
        // /a/b.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    error = "more than " + std::to_string(kMaxLinks) + " links in a row";
    return false;
}

std::string randomSuffix()
{
    static std::random_device device;
    char text[20];
    std::snprintf(text, sizeof text, "%08x%08x", (unsigned)device(), (unsigned)device());
    return text;
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

// Fills in the message, drops whatever was open and returns false, so callers can return its
// result directly.
bool OutputFile::fail(const std::string& reason, std::string& error)
{
    error = path_ + ": " + reason;
    discard();
    return false;
}

bool OutputFile::open(const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    // Lets one object be opened again: an earlier output that was not committed is dropped first.
    discard();
    path_ = path;
    std::string reason;
    if (!followLinks(path, destination_, reason))
        return fail(reason, error);
    switch (platform::pathKind(destination_)) {
    case platform::PathKind::kFolder:
        return fail("is a folder", error);
    case platform::PathKind::kOther:
        return fail("cannot write this kind of file (neither a file, a device nor a FIFO)", error);
    case platform::PathKind::kDevice:
    case platform::PathKind::kFifo: {
        std::FILE* target = platform::openExistingForWriting(destination_, reason);
        if (!target)
            return fail("cannot write (" + reason + ")", error);
        if (platform::canSeek(target)) {
            file_ = target;
            return true;
        }
        // Stored before the spool is made, so that a failure there still closes the device or FIFO
        // through discard.
        direct_ = target;
        file_ = std::tmpfile();
        if (!file_)
            return fail("cannot make a spool file for it (" + std::string(std::strerror(errno)) + ")", error);
        return true;
    }
    case platform::PathKind::kMissing:
    case platform::PathKind::kRegular:
    case platform::PathKind::kLink:
        break;
    }
    const fs::path destination(destination_);
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    // Only a name that is already taken leads to another try; any other failure is reported at
    // once. The temporary file sits in the destination's own folder, so the final move stays
    // within one file system. "out.png" has no parent path and uses ".".
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        const std::string name = "." + destination.filename().string() + "." + randomSuffix() + ".tmp";
        temporary_ = (folder / name).string();
        bool exists = false;
        file_ = platform::createNewFile(temporary_, exists, reason);
        if (!file_ && !exists) {
            temporary_.clear();
            return fail("cannot write (" + reason + ")", error);
        }
    }
    if (!file_) {
        // The name belongs to a file that somebody else made. It has to be cleared before fail, or
        // discard would delete that file.
        temporary_.clear();
        return fail("cannot find a free temporary name beside it", error);
    }
    platform::copyPermissions(destination_, file_);
    return true;
}

bool OutputFile::commit(std::string& error)
{
    if (!file_)
        return fail("no file open", error);
    // ferror also catches writes that failed earlier without the caller noticing, so a damaged
    // file does not replace a good one.
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    if (ok && direct_) {
        std::rewind(file_);
        char buffer[1 << 16];
        size_t got;
        while (ok && (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            ok = std::fwrite(buffer, 1, got, direct_) == got;
        ok = ok && !std::ferror(file_) && std::fflush(direct_) == 0;
    }
    std::FILE* written = direct_ ? direct_ : file_;
    if (direct_)
        std::fclose(file_);
    // Cleared before the close, so that discard, reached through fail, cannot close the same
    // stream twice.
    file_ = direct_ = nullptr;
    // fclose stands first so that it runs even after an earlier failure. Its result counts too,
    // because buffered data may fail to reach the file only now.
    ok = std::fclose(written) == 0 && ok;
    if (!ok)
        return fail("write error (" + std::string(std::strerror(errno)) + ")", error);
    if (!temporary_.empty()) {
        if (!platform::replaceFile(temporary_, destination_, error)) {
            discard();
            return false;
        }
        // From here on the file is in place; with the name cleared, the destructor has nothing
        // left to remove.
        temporary_.clear();
    }
    return true;
}

// May be called repeatedly and at any stage, since each stream and name is reset once dealt with.
// The file is closed before it is removed because Windows normally refuses to delete an open one.
void OutputFile::discard()
{
    if (file_)
        std::fclose(file_);
    if (direct_)
        std::fclose(direct_);
    file_ = direct_ = nullptr;
    if (!temporary_.empty())
        platform::removeFileNow(temporary_.c_str());
    temporary_.clear();
}

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    OutputFile output;
    if (!output.open(path, error))
        return false;
    // On a short write the early return destroys output, whose destructor removes the temporary
    // file.
    if (std::fwrite(bytes.data(), 1, bytes.size(), output.file()) != bytes.size()) {
        error = path + ": write error (" + std::strerror(errno) + ")";
        return false;
    }
    return output.commit(error);
}

bool writePng(const std::string& path, const platform::Surface& picture, std::string& error)
{
    std::vector<uint8_t> png;
    if (!encodePng(picture, png)) {
        error = path + ": not enough memory to compress the picture";
        return false;
    }
    return writeFileWhole(path, png, error);
}

} // namespace fxhost
