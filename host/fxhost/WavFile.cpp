/*
 * Reads WAV files into interleaved floats and writes float or integer samples as WAV, assembling
 * each field byte by byte in little-endian order. WavReader::open walks the chunks and leaves the
 * stream at the first sample, and read() then consumes frames until framesLeft_ is 0.
 * WavWriter::open writes a provisional header, the write() overloads encode into bytes_, append()
 * stores and counts the frames, and commit() rewrites the header with the final sizes before
 * output_ finishes the file. The writer's file_ is borrowed from output_, and null means that no
 * output is open.
 */
#include "WavFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fxhost {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The sub-format GUID of an extensible file is the format tag followed by these 14 bytes.
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t get16(const unsigned char* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

uint32_t get32(const unsigned char* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

void put16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)(v >> (8 * i)));
}

void putTag(std::vector<unsigned char>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// Moves forward in steps of at most 1 GiB because fseek takes a long, which has 32 bits on
// Windows; 3 GiB takes three steps. Seeking past the end of a file usually succeeds, so a chunk
// cut short tends to show only at the next fread.
bool skip(std::FILE* file, uint64_t bytes)
{
    while (bytes > 0) {
        const long step = (long)(bytes < (1u << 30) ? bytes : (1u << 30));
        if (std::fseek(file, step, SEEK_CUR) != 0)
            return false;
        bytes -= (uint64_t)step;
    }
    return true;
}

// Chunk tags come from the file and end up in an error message, so bytes outside printable ASCII
// become '?'.
std::string printableTag(const unsigned char* tag)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += (tag[i] >= 0x20 && tag[i] < 0x7F) ? (char)tag[i] : '?';
    return text;
}

} // namespace

// Returns string literals, so the caller frees nothing. The "?" is reached only by a value outside
// the enumeration.
const char* codingName(SampleCoding coding)
{
    switch (coding) {
    case SampleCoding::Int16: return "16-bit integer";
    case SampleCoding::Int24: return "24-bit integer";
    case SampleCoding::Int32: return "32-bit integer";
    case SampleCoding::Float32: return "32-bit float";
    }
    return "?";
}

WavReader::~WavReader()
{
    close();
}

void WavReader::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

// Returns false so that open() can report, close and leave in one statement. With file_ null
// afterwards, read() gives 0 frames. path_ must be set before the first call.
bool WavReader::fail(const std::string& reason, std::string& error)
{
    error = path_ + ": " + reason;
    close();
    return false;
}

// Accepts the file once a valid fmt chunk and then a data chunk have been found; chunks of other
// kinds before the data are skipped and nothing after it is looked at. The reader can be reused,
// as the previous file is closed first.
bool WavReader::open(const std::string& path, std::string& error)
{
    close();
    path_ = path;
    truncated_ = false;
    error_.clear();
    std::error_code code;
    // Checked first because on Linux fopen opens a folder for reading and only the read fails,
    // which would give a misleading reason.
    if (std::filesystem::is_directory(path, code))
        return fail("is a folder, not an audio file", error);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        return fail(std::string("cannot open (") + std::strerror(errno) + ")", error);
    const uint64_t fileSize = std::filesystem::file_size(path, code);

    unsigned char header[12];
    if (std::fread(header, 1, 12, file_) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return fail("not a WAV file (no RIFF/WAVE header)", error);

    bool haveFormat = false;
    // Counts the bytes consumed so far, starting after the 12-byte RIFF header. The data chunk's
    // size is checked against the file size with it, so each branch that goes on must advance it
    // by as much as it reads or skips.
    uint64_t position = 12;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, file_) != 8)
            return fail(haveFormat ? "no data chunk" : "no fmt chunk", error);
        position += 8;
        const uint32_t size = get32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The lower bound covers the fields read up to offset 15, and the upper bound is the
            // size of the fmt buffer.
            if (size < 16 || size > 1024)
                return fail("malformed fmt chunk (" + std::to_string(size) + " bytes)", error);
            unsigned char fmt[1024];
            // Chunks start at even offsets: one of 17 bytes takes up 18, though its size field
            // says 17.
            const uint32_t padded = size + (size & 1);
            if (std::fread(fmt, 1, size, file_) != size || ((size & 1) && !skip(file_, 1)))
                return fail("truncated fmt chunk", error);
            position += padded;
            uint16_t tag = get16(fmt);
            const uint16_t channels = get16(fmt + 2);
            const uint32_t rate = get32(fmt + 4);
            const uint16_t blockAlign = get16(fmt + 12);
            const uint16_t bits = get16(fmt + 14);
            // The real coding is in the sub-format GUID at offset 24, whose first two bytes are
            // the format tag. The extension needs 22 bytes after its own length field at offset
            // 16, hence 18 + 22 = 40.
            if (tag == kFormatExtensible) {
                if (size < 40 || get16(fmt + 16) < 22)
                    return fail("malformed WAVE_FORMAT_EXTENSIBLE fmt chunk", error);
                if (std::memcmp(fmt + 26, kGuidTail, sizeof kGuidTail) != 0)
                    return fail("WAVE_FORMAT_EXTENSIBLE with an unknown sub-format", error);
                tag = get16(fmt + 24);
            }
            if (tag == kFormatPcm && bits == 16)
                format_.coding = SampleCoding::Int16;
            else if (tag == kFormatPcm && bits == 24)
                format_.coding = SampleCoding::Int24;
            else if (tag == kFormatPcm && bits == 32)
                format_.coding = SampleCoding::Int32;
            else if (tag == kFormatFloat && bits == 32)
                format_.coding = SampleCoding::Float32;
            else if (tag == kFormatPcm || tag == kFormatFloat)
                return fail("unsupported sample size: " + std::to_string(bits) + "-bit " +
                                (tag == kFormatPcm ? "integer" : "float") +
                                " (16, 24, 32-bit integer or 32-bit float are read)",
                            error);
            else
                return fail("unsupported WAV encoding (format tag " + std::to_string(tag) +
                                "; only PCM integer and float are read)",
                            error);
            if (channels == 0 || channels > kMaxChannels)
                return fail("unsupported channel count " + std::to_string(channels), error);
            if (rate == 0)
                return fail("sample rate of 0", error);
            bytesPerSample_ = bits / 8;
            // read() computes the frame size from channels and sample size, so a file that claims
            // another one, such as padded samples, is refused. Stereo 24-bit must say 2 * 3 = 6.
            if (blockAlign != channels * bytesPerSample_)
                return fail("inconsistent fmt chunk (block align " + std::to_string(blockAlign) + " for " +
                                std::to_string(channels) + " channels of " + std::to_string(bits) + " bits)",
                            error);
            format_.channels = channels;
            format_.sampleRate = rate;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail("the data chunk comes before the fmt chunk", error);
            uint64_t available = size;
            // Writers that stream set the size to the largest value or leave it wrong: trust the file.
            if (fileSize > position && available > fileSize - position) {
                // With 1000 bytes left in the file and a size field of 4000, 1000 are used and
                // truncated_ is set. A size of 0xFFFFFFFF is cut in the same way but not reported,
                // since it is the mark of a streaming writer.
                available = fileSize - position;
                truncated_ = size != 0xFFFFFFFFu;
            }
            // The division drops an incomplete last frame: 1000 bytes of stereo 16-bit make 250
            // frames, and so do 1003.
            frames_ = available / (uint64_t)(format_.channels * bytesPerSample_);
            framesLeft_ = frames_;
            return true;
        } else {
            if (!skip(file_, (uint64_t)size + (size & 1)))
                return fail("truncated chunk '" + printableTag(chunk) + "'", error);
            position += (uint64_t)size + (size & 1);
        }
    }
}

size_t WavReader::read(float* interleaved, size_t frames)
{
    if (!file_ || framesLeft_ == 0 || frames == 0)
        return 0;
    // Stops at the end of the data chunk, so a pad byte or later chunks are never decoded as
    // samples.
    if (frames > framesLeft_)
        frames = (size_t)framesLeft_;
    const size_t frameBytes = (size_t)format_.channels * bytesPerSample_;
    bytes_.resize(frames * frameBytes);
    // Counts whole frames only; the bytes of a frame that was cut off are ignored.
    const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), file_) / frameBytes;
    // The file gave less than open() promised. framesLeft_ goes to 0 so that later calls return 0,
    // while the frames that did arrive are still converted below.
    if (got < frames) {
        if (std::ferror(file_))
            error_ = path_ + ": read error";
        truncated_ = true;
        framesLeft_ = 0;
    } else {
        framesLeft_ -= got;
    }
    const size_t samples = got * (size_t)format_.channels;
    const unsigned char* p = bytes_.data();
    switch (format_.coding) {
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    case SampleCoding::Int16:
        for (size_t i = 0; i < samples; ++i, p += 2)
            interleaved[i] = (float)(int16_t)get16(p) * (1.0f / 32768.0f);
        break;
    case SampleCoding::Int24:
        for (size_t i = 0; i < samples; ++i, p += 3) {
            // Place the 24 bits at the top of a 32-bit word: the shift back keeps the sign.
            const int32_t v = (int32_t)(((uint32_t)p[0] << 8) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 24));
            // The bytes FF FF FF become 0xFFFFFF00, which is -256, and the shift by 8 gives -1.
            interleaved[i] = (float)(v >> 8) * (1.0f / 8388608.0f);
        }
        break;
    // A double holds each 32-bit integer exactly, so rounding happens once, in the cast to float.
    case SampleCoding::Int32:
        for (size_t i = 0; i < samples; ++i, p += 4)
            interleaved[i] = (float)((double)(int32_t)get32(p) * (1.0 / 2147483648.0));
        break;
    // The bit pattern is copied as it is: values beyond 1, infinities and NaN reach the caller
    // unchanged.
    case SampleCoding::Float32:
        for (size_t i = 0; i < samples; ++i, p += 4) {
            const uint32_t bits = get32(p);
            std::memcpy(&interleaved[i], &bits, 4);
        }
        break;
    }
    return got;
}

WavWriter::~WavWriter()
{
    discard();
}

// file_ is cleared but not closed here, because the stream belongs to output_.
void WavWriter::discard()
{
    output_.discard();
    file_ = nullptr;
}

// Drops an earlier unfinished output first, then checks the arguments before output_ is opened, so
// a refused request creates no file. If the header cannot be written, the output stays open until
// discard(), another open() or the destructor drops it.
bool WavWriter::open(const std::string& path, int channels, uint32_t sampleRate, std::string& error,
                     SampleCoding coding, bool extensible)
{
    discard();
    if (channels <= 0 || channels > WavReader::kMaxChannels) {
        error = "cannot write " + std::to_string(channels) + " channels to a WAV file";
        return false;
    }
    if (coding == SampleCoding::Int32) {
        error = "32-bit integer samples are not written";
        return false;
    }
    if (!output_.open(path, error))
        return false;
    file_ = output_.file();
    path_ = path;
    channels_ = channels;
    sampleRate_ = sampleRate;
    coding_ = coding;
    bytesPerSample_ = coding == SampleCoding::Int16 ? 2 : coding == SampleCoding::Int24 ? 3 : 4;
    extensible_ = extensible || channels > 2;
    frames_ = 0;
    // With frames_ at 0 this header holds no final sizes; it reserves the space in front of the
    // samples.
    return writeHeader(error);
}

// Called by open() and again by commit(). Its length depends only on the coding and extensible_,
// which stay fixed in between, so the second header covers the first exactly and leaves the
// samples alone. It ends with the position just behind the header.
bool WavWriter::writeHeader(std::string& error)
{
    const bool isFloat = coding_ == SampleCoding::Float32;
    const uint32_t bits = 8u * (uint32_t)bytesPerSample_;
    const uint32_t blockAlign = (uint32_t)bytesPerSample_ * (uint32_t)channels_;
    const uint64_t dataBytes = frames_ * blockAlign;
    const uint32_t fmtBytes = extensible_ ? 40 : isFloat ? 18 : 16;
    const uint64_t factBytes = isFloat ? 8 + 4 : 0; // a float file says its length in frames
    // Counts everything after the 8 bytes of RIFF tag and size. For 100 frames of plain 16-bit
    // stereo that is 4 + 24 + 0 + 408 = 436, in a file of 444 bytes. The pad byte counts here but
    // not in the data chunk's own size.
    const uint64_t riffBytes = 4 + (8 + fmtBytes) + factBytes + (8 + dataBytes + (dataBytes & 1));

    std::vector<unsigned char> header;
    putTag(header, "RIFF");
    put32(header, (uint32_t)riffBytes);
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    put32(header, fmtBytes);
    const uint16_t tag = isFloat ? kFormatFloat : kFormatPcm;
    put16(header, extensible_ ? kFormatExtensible : tag);
    put16(header, (uint16_t)channels_);
    put32(header, sampleRate_);
    put32(header, sampleRate_ * blockAlign);
    put16(header, (uint16_t)blockAlign);
    put16(header, (uint16_t)bits);
    if (extensible_) {
        put16(header, 22);
        put16(header, (uint16_t)bits); // valid bits
        put32(header, 0);              // no speaker positions: plug-in outputs are plain channels
        put16(header, tag);
        header.insert(header.end(), kGuidTail, kGuidTail + sizeof kGuidTail);
    } else if (isFloat) {
        put16(header, 0);
    }
    if (isFloat) {
        putTag(header, "fact");
        put32(header, 4);
        put32(header, (uint32_t)frames_);
    }
    putTag(header, "data");
    put32(header, (uint32_t)dataBytes);

    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        error = path_ + ": write error (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

// Stores bytes_, which the caller must have filled with exactly this many frames, and counts them
// only once they are written whole. The margin of 100 covers what the RIFF size adds to the
// samples: at most 4 + 48 + 12 + 8 + 1 = 73 bytes.
bool WavWriter::append(size_t frames, std::string& error)
{
    // The RIFF size field is 32 bits.
    if ((frames_ + frames) * (uint64_t)bytesPerSample_ * (uint64_t)channels_ > 0xFFFFFFFFull - 100) {
        error = path_ + ": output too long for a WAV file (4 GB)";
        return false;
    }
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
        error = path_ + ": write error (" + std::strerror(errno) + ")";
        return false;
    }
    frames_ += frames;
    return true;
}

bool WavWriter::write(const float* interleaved, size_t frames, std::string& error)
{
    if (!file_ || coding_ != SampleCoding::Float32) {
        error = "no float output file open";
        return false;
    }
    const size_t samples = frames * (size_t)channels_;
    bytes_.clear();
    for (size_t i = 0; i < samples; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &interleaved[i], 4);
        put32(bytes_, bits);
    }
    return append(frames, error);
}

// Stores the low two or three bytes of each value, lowest first, without clipping or scaling. In
// 24 bits, -2 is 0xFFFFFFFE and becomes FE FF FF.
bool WavWriter::write(const int32_t* interleaved, size_t frames, std::string& error)
{
    if (!file_ || coding_ == SampleCoding::Float32) {
        error = "no integer output file open";
        return false;
    }
    const size_t samples = frames * (size_t)channels_;
    bytes_.clear();
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t v = (uint32_t)interleaved[i];
        put16(bytes_, (uint16_t)v);
        if (bytesPerSample_ == 3)
            bytes_.push_back((unsigned char)(v >> 16));
    }
    return append(frames, error);
}

bool WavWriter::commit(std::string& error)
{
    if (!file_) {
        error = "no output file open";
        return false;
    }
    // A data chunk of odd length is padded to keep the RIFF structure whole.
    const bool padded = (frames_ * (uint64_t)bytesPerSample_ * (uint64_t)channels_) % 2 == 0 ||
                        std::fputc(0, file_) != EOF;
    // The pad byte has to go out first, while the stream still stands at the end of the samples;
    // writeHeader seeks back to the start.
    const bool complete = padded && writeHeader(error);
    // From here on write() and a second commit() are refused, whether or not this one succeeds.
    file_ = nullptr;
    if (!complete) {
        discard();
        return false;
    }
    return output_.commit(error);
}

} // namespace fxhost
