// AudioFile on libsndfile: what this system's library reads, and the formats of
// AudioFile.h written.
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "AudioFile.h"
#include "OutputFiles.h"
#include "WavFile.h"

namespace fxhost {

namespace {

// Puts the AudioReader and AudioWriter interface on top of libsndfile. The reader takes its frame
// count from the header at open and counts it down with each read, so that a file that ends early
// can be told from one read to its end. The writer runs libsndfile on the descriptor of an
// OutputFile: start opens both, write sends floats straight on or integers by way of
// SampleQuantiser, and commit closes libsndfile before it commits the output. Any failure after
// the output is opened, or a discard, leaves that output uncommitted.
int sndfileFormat(const OutputFormat& format)
{
    int major = SF_FORMAT_WAV;
    switch (format.container) {
    case Container::kWav: major = SF_FORMAT_WAV; break;
    case Container::kWavExtensible: major = SF_FORMAT_WAVEX; break;
    case Container::kAiff: major = SF_FORMAT_AIFF; break;
    case Container::kFlac: major = SF_FORMAT_FLAC; break;
    // Vorbis has no sample width, so container and coding are returned together and format.bits is
    // ignored.
    case Container::kOgg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    switch (format.bits) {
    case SampleBits::k16: return major | SF_FORMAT_PCM_16;
    case SampleBits::k24: return major | SF_FORMAT_PCM_24;
    case SampleBits::k32Float: return major | SF_FORMAT_FLOAT;
    }
    return major;
}

// Gives 24 for k32Float as well, so callers ask only once they know that the format is an integer
// one.
int bitsOf(SampleBits bits)
{
    return bits == SampleBits::k16 ? 16 : 24;
}

std::string formatName(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format;
    // A code that libsndfile does not know gives "?" rather than a null name.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        return "?";
    return info.name;
}

} // namespace

std::string audioLibrary()
{
    return sf_version_string();
}

bool canWrite(const OutputFormat& format, int channels, double sampleRate, std::string& error)
{
    // Tested ahead of the general check so that the message can name the options that do work.
    if (format.container == Container::kFlac && format.bits == SampleBits::k32Float) {
        error = "FLAC holds 16 or 24-bit integers (--bits 16 or 24)";
        return false;
    }
    SF_INFO info{};
    info.format = sndfileFormat(format);
    info.channels = channels;
    // Rounds to the nearest whole rate, so 44099.6 is checked, and reported below, as 44100.
    info.samplerate = (int)std::lround(sampleRate);
    // The channel limit is the one that AudioReader::open applies, so what is written here can be
    // opened again.
    if (channels > 0 && channels <= WavReader::kMaxChannels && sf_format_check(&info))
        return true;
    error = "this system's libsndfile cannot write " + formatText(format) + " with " + std::to_string(channels) +
            (channels == 1 ? " channel" : " channels") + " at " + std::to_string(info.samplerate) + " Hz";
    return false;
}

struct AudioReader::Impl {
    SNDFILE* file = nullptr;
    AudioInfo info;
    std::string path;
    std::string error;
    // Frames the header promises that read has not delivered yet; 0 until open succeeds.
    uint64_t left = 0;
    bool truncated = false;

    ~Impl()
    {
        if (file)
            sf_close(file);
    }
};

AudioReader::AudioReader() : impl_(new Impl()) {}
AudioReader::~AudioReader() = default;

bool AudioReader::open(const std::string& path, std::string& error)
{
    // A new Impl closes any earlier file and clears its error, count and truncated flag.
    impl_.reset(new Impl());
    impl_->path = path;
    // With an error code passed in, the filesystem calls report failure by returning false instead
    // of throwing.
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        error = path + ": is a folder, not an audio file";
        return false;
    }
    if (!std::filesystem::exists(path, code)) {
        error = path + ": cannot open (" + std::strerror(ENOENT) + ")";
        return false;
    }
    // libsndfile wants the format field zero when it opens a file for reading, and fills in the
    // rest itself.
    SF_INFO info{};
    impl_->file = sf_open(path.c_str(), SFM_READ, &info);
    if (!impl_->file) {
        error = path + ": not an audio file fxhost reads (" + sf_strerror(nullptr) + ")";
        return false;
    }
    // The handle stays open after this refusal, but left is still 0, so read delivers nothing.
    if (info.channels <= 0 || info.channels > WavReader::kMaxChannels || info.samplerate <= 0) {
        error = path + ": unsupported channel count " + std::to_string(info.channels) + " or rate " +
                std::to_string(info.samplerate);
        return false;
    }
    impl_->info.channels = info.channels;
    impl_->info.sampleRate = (uint32_t)info.samplerate;
    impl_->info.frames = info.frames > 0 ? (uint64_t)info.frames : 0;
    impl_->info.description = formatName(info.format & SF_FORMAT_TYPEMASK) + ", " +
                              formatName((info.format & SF_FORMAT_SUBMASK) | SF_FORMAT_WAV);
    impl_->left = impl_->info.frames;
    // libsndfile cuts a data chunk that runs past the end of the file and says so in its log.
    char log[4096] = {};
    sf_command(impl_->file, SFC_GET_LOG_INFO, log, sizeof log);
    impl_->truncated = std::strstr(log, "should be") != nullptr && std::strstr(log, "data") != nullptr;
    return true;
}

const AudioInfo& AudioReader::info() const
{
    return impl_->info;
}

size_t AudioReader::read(float* interleaved, size_t frames)
{
    if (!impl_->file || impl_->left == 0 || frames == 0)
        return 0;
    // With 300 frames left, a request for 1024 becomes 300, and the next call returns 0.
    if (frames > impl_->left)
        frames = (size_t)impl_->left;
    const sf_count_t got = sf_readf_float(impl_->file, interleaved, (sf_count_t)frames);
    if (got <= 0) {
        // Fewer frames than the header promised: a cut file, or a damaged one.
        if (sf_error(impl_->file) != SF_ERR_NO_ERROR)
            impl_->error = impl_->path + ": read error (" + sf_strerror(impl_->file) + ")";
        // Set with or without a library error, since frames were still due. Clearing left makes
        // later calls return 0 at once.
        impl_->truncated = true;
        impl_->left = 0;
        return 0;
    }
    impl_->left -= (uint64_t)got;
    return (size_t)got;
}

const std::string& AudioReader::error() const
{
    return impl_->error;
}

bool AudioReader::truncated() const
{
    return impl_->truncated;
}

struct AudioWriter::Impl {
    OutputFile output;
    SNDFILE* file = nullptr;
    std::string path;
    OutputFormat format;
    int channels = 0;
    std::unique_ptr<SampleQuantiser> quantiser;
    std::vector<int> integers;

    // Clearing the handle keeps a second call from closing it again.
    void close()
    {
        if (file)
            sf_close(file);
        file = nullptr;
    }
};

AudioWriter::AudioWriter() : impl_(new Impl()) {}

AudioWriter::~AudioWriter()
{
    discard();
}

bool AudioWriter::start(const std::string& path, int channels, uint32_t sampleRate, const OutputFormat& format,
                        std::string& error)
{
    if (!impl_->output.open(path, error))
        return false;
    SF_INFO info{};
    info.format = sndfileFormat(format);
    info.channels = channels;
    info.samplerate = (int)sampleRate;
    // SF_FALSE leaves the descriptor open when libsndfile closes, because output owns it and still
    // has to commit or discard it.
    impl_->file = sf_open_fd(fileno(impl_->output.file()), SFM_WRITE, &info, SF_FALSE);
    if (!impl_->file) {
        error = path + ": cannot write " + formatText(format) + " (" + sf_strerror(nullptr) + ")";
        impl_->output.discard();
        return false;
    }
    // The PEAK chunk of float files carries a time stamp, which would make equal renders differ.
    // It has to be turned off before the first samples are written.
    sf_command(impl_->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    impl_->path = path;
    impl_->format = format;
    impl_->channels = channels;
    // A null quantiser marks a float format for write and clippedSamples. A new one restarts the
    // dither sequence and the clip count.
    impl_->quantiser.reset(isPcm(format) ? new SampleQuantiser(bitsOf(format.bits)) : nullptr);
    return true;
}

bool AudioWriter::write(const float* interleaved, size_t frames, std::string& error)
{
    if (!impl_->file) {
        error = "no output file open";
        return false;
    }
    sf_count_t written;
    if (impl_->quantiser) {
        const size_t samples = frames * (size_t)impl_->channels;
        impl_->integers.resize(samples);
        // libsndfile takes integers of every width left-aligned in 32 bits.
        const int shift = 32 - bitsOf(impl_->format.bits);
        // At 16 bits the shift is 16, so 1 becomes 65536. Going through uint32_t keeps the shift
        // of negative values well defined.
        for (size_t i = 0; i < samples; ++i)
            impl_->integers[i] = (int)((uint32_t)impl_->quantiser->quantise(interleaved[i]) << shift);
        written = sf_writef_int(impl_->file, impl_->integers.data(), (sf_count_t)frames);
    } else {
        written = sf_writef_float(impl_->file, interleaved, (sf_count_t)frames);
    }
    if (written != (sf_count_t)frames) {
        error = impl_->path + ": write error (" + sf_strerror(impl_->file) + ")";
        return false;
    }
    return true;
}

bool AudioWriter::commit(std::string& error)
{
    if (!impl_->file) {
        error = "no output file open";
        return false;
    }
    // Closing completes the header, so it comes before the output is committed, and its result
    // counts as a write error.
    const int closed = sf_close(impl_->file);
    // Cleared before the result is looked at, so that a later discard cannot close the handle
    // twice.
    impl_->file = nullptr;
    if (closed != 0) {
        error = impl_->path + ": write error (" + sf_error_number(closed) + ")";
        impl_->output.discard();
        return false;
    }
    return impl_->output.commit(error);
}

void AudioWriter::discard()
{
    // libsndfile may still write to the descriptor as it closes, so it goes first, while output
    // holds the file.
    impl_->close();
    impl_->output.discard();
}

uint64_t AudioWriter::clippedSamples() const
{
    return impl_->quantiser ? impl_->quantiser->clipped() : 0;
}

const std::string& AudioWriter::temporaryPath() const
{
    return impl_->output.temporaryPath();
}

} // namespace fxhost
