// The files fxhost writes: each whole or not at all, and pictures as PNG.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Surface.h"

namespace fxhost {

// One output as the user named it. A regular file (or a new one) is written under a
// new, unpredictable name beside it and moved over it when complete, so it is whole
// or absent; a symbolic link is followed to the file it names first. A device or a
// FIFO is written directly (through an unnamed spool file, copied at commit, where it
// cannot seek). Folders and other kinds are refused.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // an uncommitted output is discarded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open(const std::string& path, std::string& error);
    std::FILE* file() const { return file_; }
    // Flushes, closes and moves the file into place (or copies the spool out).
    bool commit(std::string& error);
    void discard();

    // The file being written under another name ("" when written directly).
    const std::string& temporaryPath() const { return temporary_; }

private:
    bool fail(const std::string& reason, std::string& error);

    std::string path_;        // as given, for messages
    std::string destination_; // after links
    std::string temporary_;
    std::FILE* file_ = nullptr;
    std::FILE* direct_ = nullptr; // the device or FIFO a spool is copied into
};

// Written beside the destination and moved over it, so a file is whole or absent.
bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// A picture as an 8-bit RGB PNG file compressed with zlib, whole or not at all.
bool writePng(const std::string& path, const platform::Surface& picture, std::string& error);

} // namespace fxhost
