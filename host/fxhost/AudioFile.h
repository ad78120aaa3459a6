// Audio files as render reads and writes them, one interface over each system's
// code: libsndfile on Linux (WAV, WAV extensible, AIFF, FLAC, Ogg Vorbis), fxhost's
// own WAV code on Windows (WAV and WAV extensible). What a build cannot write is
// refused with a reason, never written under another format's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace fxhost {

enum class Container { kWav, kWavExtensible, kAiff, kFlac, kOgg };
enum class SampleBits { k16, k24, k32Float };

struct OutputFormat {
    Container container = Container::kWav;
    SampleBits bits = SampleBits::k32Float;
};

// "wav", "wavex", "aiff", "flac", "ogg".
bool containerNamed(const std::string& name, Container& container);
const char* containerName(Container container);
// By the file's extension (.wav, .aif, .aiff, .aifc, .flac, .ogg, .oga; any case). False
// when the name has another extension; a name without one gives WAV.
bool containerOfPath(const std::string& path, Container& container, std::string& extension);
const char* extensionOf(Container container);
// FLAC: 24-bit; Ogg Vorbis has none (left at 32-bit float); others 32-bit float.
SampleBits defaultBits(Container container);
bool bitsNamed(const std::string& name, SampleBits& bits); // "16", "24", "32f"
// e.g. "FLAC, 24-bit"; true when samples are integers (clipped and dithered).
std::string formatText(const OutputFormat& format);
bool isPcm(const OutputFormat& format);

// What reads and writes the files in this build, e.g. "libsndfile-1.2.0".
std::string audioLibrary();

// False with a reason when this build cannot write the format with this many channels
// at this rate.
bool canWrite(const OutputFormat& format, int channels, double sampleRate, std::string& error);

struct AudioInfo {
    int channels = 0;
    uint32_t sampleRate = 0;
    uint64_t frames = 0;     // as the file can deliver them
    std::string description; // format and coding, e.g. "WAV, 16-bit integer"
};

class AudioReader {
public:
    AudioReader();
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    bool open(const std::string& path, std::string& error);
    const AudioInfo& info() const;
    // Interleaved floats in -1 ... 1 for integer codings; 0 at the end.
    size_t read(float* interleaved, size_t frames);
    // A read error, once read has returned 0.
    const std::string& error() const;
    // The file ends before its header says it does (shown once the end is read).
    bool truncated() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Integer samples from floats: TPDF dither of one step either way, then rounding and
// clipping to the range. The dither sequence starts the same in every file, so one
// render gives the same bytes each time.
class SampleQuantiser {
public:
    explicit SampleQuantiser(int bits);
    int32_t quantise(float value);
    uint64_t clipped() const { return clipped_; } // samples beyond +-1.0

private:
    double scale_;
    int32_t lowest_, highest_;
    uint32_t state_ = 0x9E3779B9u;
    uint64_t clipped_ = 0;
};

class AudioWriter {
public:
    AudioWriter();
    ~AudioWriter(); // an uncommitted output is discarded
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Starts the output as OutputFile does (whole or not at all).
    bool open(const std::string& path, int channels, uint32_t sampleRate, const OutputFormat& format,
              std::string& error);
    bool write(const float* interleaved, size_t frames, std::string& error);
    bool commit(std::string& error);
    void discard();
    // Samples beyond +-1.0 clipped so far (integer formats only).
    uint64_t clippedSamples() const;
    const std::string& temporaryPath() const;

private:
    // The system's part of open, for a format canWrite accepts.
    bool start(const std::string& path, int channels, uint32_t sampleRate, const OutputFormat& format,
               std::string& error);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fxhost
