// fxhost's own WAV code: the audio files of the Windows build (behind AudioFile.h),
// kept to the same samples as libsndfile gives on Linux.
//
// Read: PCM 16, 24 and 32-bit integer and 32-bit float, any channel count,
// plain or WAVE_FORMAT_EXTENSIBLE. Written: 32-bit float or 16 and 24-bit integer
// (extensible when asked for and above two channels), whole or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "OutputFiles.h"

namespace fxhost {

enum class SampleCoding { Int16, Int24, Int32, Float32 };

struct WavFormat {
    int channels = 0;
    uint32_t sampleRate = 0;
    SampleCoding coding = SampleCoding::Float32;
};

const char* codingName(SampleCoding coding);

class WavReader {
public:
    static constexpr int kMaxChannels = 256;

    WavReader() = default;
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // False with a one-line reason when the file cannot be read or is not audio we take.
    bool open(const std::string& path, std::string& error);
    void close();
    const WavFormat& format() const { return format_; }
    // Whole frames in the data chunk (a chunk running past the end of the file is cut to it).
    uint64_t frames() const { return frames_; }

    // Reads up to `frames` frames as interleaved floats in -1 ... 1 (integer codings);
    // returns the frames read, 0 at the end. A read error shows in error().
    size_t read(float* interleaved, size_t frames);
    const std::string& error() const { return error_; }
    // The data chunk says more than the file holds (a streaming writer's largest size aside).
    bool truncated() const { return truncated_; }

private:
    bool fail(const std::string& reason, std::string& error);

    std::FILE* file_ = nullptr;
    std::string path_;
    WavFormat format_;
    int bytesPerSample_ = 0;
    uint64_t frames_ = 0;
    uint64_t framesLeft_ = 0;
    bool truncated_ = false;
    std::vector<unsigned char> bytes_;
    std::string error_;
};

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter(); // an uncommitted file is removed
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Starts the output (see OutputFile: whole or not at all) in 32-bit float, or 16 or
    // 24-bit integers; WAVE_FORMAT_EXTENSIBLE when asked for and above two channels.
    bool open(const std::string& path, int channels, uint32_t sampleRate, std::string& error,
              SampleCoding coding = SampleCoding::Float32, bool extensible = false);
    bool write(const float* interleaved, size_t frames, std::string& error);
    // Integer codings: each value already in the coding's range.
    bool write(const int32_t* interleaved, size_t frames, std::string& error);
    // Completes the header and moves the file to its destination.
    bool commit(std::string& error);
    // Drops the unfinished output; the destination is left as it was.
    void discard();

    const std::string& temporaryPath() const { return output_.temporaryPath(); }

private:
    bool writeHeader(std::string& error);
    bool append(size_t frames, std::string& error);

    OutputFile output_;
    std::FILE* file_ = nullptr;
    std::string path_;
    int channels_ = 0;
    uint32_t sampleRate_ = 0;
    SampleCoding coding_ = SampleCoding::Float32;
    int bytesPerSample_ = 4;
    bool extensible_ = false;
    uint64_t frames_ = 0;
    std::vector<unsigned char> bytes_;
};

} // namespace fxhost
