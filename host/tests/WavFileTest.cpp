// fxhost's WAV reader and writer, on files assembled byte by byte here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/fxhost/WavFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// RIFF numbers are stored low byte first. The upper half of v is dropped, so a negative sample
// converted to uint32_t comes out in two's complement: -32768 gives 00 80.
void put16(Bytes& b, uint32_t v)
{
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}
void put24(Bytes& b, uint32_t v)
{
    put16(b, v);
    b.push_back((unsigned char)(v >> 16));
}
void put32(Bytes& b, uint32_t v)
{
    put16(b, v);
    put16(b, v >> 16);
}
// Copies the bits rather than converting the value, so negative zero and very small numbers reach
// the file unchanged.
void putFloat(Bytes& b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
// Takes exactly four characters and no terminator, so a shorter tag needs its space, as in "fmt ".
void putTag(Bytes& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}
// The declared size is written as given and may disagree with the body, which is how the tests
// make false headers. The padding follows the real size and is not counted in the declared one: a
// body of 5 bytes declared as 5 takes up 6.
void putChunk(Bytes& b, const char* tag, const Bytes& body, uint32_t declaredSize)
{
    putTag(b, tag);
    put32(b, declaredSize);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1)
        b.push_back(0);
}

// Follows the two-byte sub-format code to complete a 16-byte GUID.
const unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The defaults describe a sound 16-bit stereo PCM file, so a test sets only the fields it is
// about. Tag 1 is integer PCM and 3 is float.
struct Layout {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t subFormat = 0;      // non-zero: WAVE_FORMAT_EXTENSIBLE with this sub-format
    bool badGuid = false;
    int blockAlignDelta = 0;
    bool oddChunkBeforeData = false;
    bool dataBeforeFmt = false;
    bool noData = false;
    // Wider than the 32-bit field it ends up in, so that -1 can mean "not set" while 0xFFFFFFFF is
    // still a size to declare.
    int64_t dataSize = -1;       // declared size of the data chunk; -1: the real one
};

// Gives 16 bytes for a plain format and 40 for an extensible one.
Bytes fmtBody(const Layout& l)
{
    Bytes f;
    // An extensible header carries this marker in place of the tag, and the real coding moves to
    // the sub-format. The tag field of the layout is then ignored.
    put16(f, l.subFormat ? 0xFFFE : l.tag);
    put16(f, l.channels);
    put32(f, l.rate);
    // Bytes per frame: 2 channels of 16 bits give 4, and 176400 bytes per second at 44100. The
    // delta makes the field disagree with channels and bits.
    const uint32_t align = (uint32_t)(l.channels * l.bits / 8 + l.blockAlignDelta);
    put32(f, l.rate * align);
    put16(f, align);
    put16(f, l.bits);
    if (l.subFormat) {
        // Counts the extension bytes after this field: 2 for valid bits, 4 for the mask, 2 for the
        // sub-format and 14 for the GUID's tail.
        put16(f, 22);
        put16(f, l.bits == 24 ? 20 : l.bits); // valid bits may be fewer than the container
        put32(f, 0x3F);
        put16(f, l.subFormat);
        f.insert(f.end(), kGuidTail, kGuidTail + 14);
        // Spoils the GUID's last byte only. The sub-format code in front still looks familiar, so
        // a reader that checks just the code would accept the file.
        if (l.badGuid)
            f.back() ^= 0xFF;
    }
    return f;
}

// Puts the chunks together first, because the RIFF header in front needs their total size.
Bytes wavFile(const Layout& l, const Bytes& samples)
{
    Bytes chunks;
    const uint32_t dataSize = l.dataSize < 0 ? (uint32_t)samples.size() : (uint32_t)l.dataSize;
    if (l.dataBeforeFmt)
        putChunk(chunks, "data", samples, dataSize);
    const Bytes fmt = fmtBody(l);
    putChunk(chunks, "fmt ", fmt, (uint32_t)fmt.size());
    if (l.oddChunkBeforeData)
        putChunk(chunks, "LIST", Bytes{'I', 'N', 'F', 'O', 'x'}, 5);
    if (!l.dataBeforeFmt && !l.noData)
        putChunk(chunks, "data", samples, dataSize);
    Bytes file;
    putTag(file, "RIFF");
    // Counts "WAVE" and the chunks but not the 8 bytes before them. It is taken from the real
    // bytes, so it stays true even when the data chunk declares a false size.
    put32(file, (uint32_t)(4 + chunks.size()));
    putTag(file, "WAVE");
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name keeps tests running side by side out of each other's folders.
        folder = fs::temp_directory_path() /
                 ("fxhost-wav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was stopped may have left this folder behind, and old files would upset the
        // tests that count directory entries.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (folder / name).string();
        // Opening truncates, so the cases of a loop can reuse one name. The temporary stream is
        // closed at the end of the statement, before a reader opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    Bytes readBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Reads 7 frames at a time, so that longer files take several calls and the last block is
    // usually partial: 11 frames arrive as 7 and 4. The count returned is in frames, so it is
    // multiplied by the channels before copying. The loop ends at the first zero.
    std::vector<float> readAll(fxhost::WavReader& reader)
    {
        std::vector<float> all, block(7 * (size_t)reader.format().channels);
        while (size_t n = reader.read(block.data(), 7))
            all.insert(all.end(), block.begin(), block.begin() + (long)(n * (size_t)reader.format().channels));
        return all;
    }

    fs::path folder;
};

TEST_F(WavFileTest, DecodesEveryCodingToTheSameFloats)
{
    struct Case {
        const char* name;
        Layout layout;
        Bytes samples;
        std::vector<float> expected;
        fxhost::SampleCoding coding;
    };
    // Negative values wrap when converted to uint32_t, and the put functions keep the low bytes,
    // which are the two's complement sample.
    auto bytes16 = [](std::vector<int> v) { Bytes b; for (int x : v) put16(b, (uint32_t)x); return b; };
    auto bytes24 = [](std::vector<int> v) { Bytes b; for (int x : v) put24(b, (uint32_t)x); return b; };
    auto bytes32 = [](std::vector<int64_t> v) { Bytes b; for (auto x : v) put32(b, (uint32_t)x); return b; };
    auto floats = [](std::vector<float> v) { Bytes b; for (float x : v) putFloat(b, x); return b; };
    Layout pcm16, pcm24, pcm32, float32, ext24, extFloat;
    pcm24.channels = 1;
    pcm24.bits = 24;
    pcm32.channels = 3;
    pcm32.bits = 32;
    float32.tag = 3;
    float32.bits = 32;
    ext24.bits = 24;
    // With 24 bits, fmtBody declares only 20 of them valid. The expected values still scale by the
    // container: 0x400000 / 0x800000 is 0.5.
    ext24.subFormat = 1;
    extFloat.channels = 6;
    extFloat.bits = 32;
    extFloat.subFormat = 3;
    // Six values make one frame of the six-channel case. They include values beyond 1, which must
    // not be clipped, and a negative zero.
    const std::vector<float> someFloats = {0.25f, -2.5f, 1e-20f, 3.0f, -0.0f, 1.0f};
    // Integer samples are expected as the value divided by 2 to the power of bits - 1, so 16384 in
    // 16 bits gives 0.5 and the lowest value gives exactly -1.
    const Case cases[] = {
        {"pcm16", pcm16, bytes16({0, 16384, -32768, 32767}), {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f},
         fxhost::SampleCoding::Int16},
        {"pcm24", pcm24, bytes24({0x7FFFFF, -0x800000, 0x400000, -1}),
         {8388607.0f / 8388608.0f, -1.0f, 0.5f, -1.0f / 8388608.0f}, fxhost::SampleCoding::Int24},
        // The largest 32-bit value rounds up to 1.0 in a float.
        {"pcm32", pcm32, bytes32({INT32_MIN, 1 << 30, INT32_MAX, -1, 0, 5}),
         {-1.0f, 0.5f, 1.0f, (float)(-1.0 / 2147483648.0), 0.0f, (float)(5.0 / 2147483648.0)},
         fxhost::SampleCoding::Int32},
        {"float", float32, floats({0.25f, -2.5f, 1e-20f, 3.0f}), {0.25f, -2.5f, 1e-20f, 3.0f},
         fxhost::SampleCoding::Float32},
        {"extensible pcm24", ext24, bytes24({0x400000, -0x400000}), {0.5f, -0.5f}, fxhost::SampleCoding::Int24},
        {"extensible float", extFloat, floats(someFloats), someFloats, fxhost::SampleCoding::Float32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fxhost::WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(write("in.wav", wavFile(c.layout, c.samples)), error)) << error;
        EXPECT_EQ(reader.format().channels, c.layout.channels);
        EXPECT_EQ(reader.format().sampleRate, 44100u);
        EXPECT_EQ(reader.format().coding, c.coding);
        EXPECT_EQ(reader.frames(), c.expected.size() / c.layout.channels);
        const std::vector<float> got = readAll(reader);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i], c.expected[i]) << "sample " << i;
            // Negative and positive zero compare equal, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(got[i]), std::signbit(c.expected[i])) << "sample " << i;
        }
        EXPECT_TRUE(reader.error().empty());
    }
}

TEST_F(WavFileTest, PaddedChunksAndDataSizesPastTheEnd)
{
    Bytes samples;
    // Eight samples from 0 to 7000 make 16 bytes, or four stereo frames. Each value tells its
    // position, so a read that starts at the wrong byte shows.
    for (int i = 0; i < 8; ++i)
        put16(samples, (uint32_t)(i * 1000));
    struct Case {
        const char* name;
        bool oddChunk;
        int64_t dataSize;
        size_t keepBytes; // of the samples
        uint64_t frames;
    };
    // In the second case 14 bytes are left at 4 bytes a frame, so three whole frames count and the
    // last 2 bytes are dropped. In the third the file is whole and only the declared size is too
    // large.
    const Case cases[] = {
        {"odd-sized chunk before the data", true, -1, 16, 4},
        {"declared size past the end, cut mid-frame", false, 4000, 14, 3},
        {"streaming writer's largest size", false, 0xFFFFFFFF, 16, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        layout.oddChunkBeforeData = c.oddChunk;
        layout.dataSize = c.dataSize;
        Bytes file = wavFile(layout, samples);
        // The data chunk is last and has no padding, so cutting the file's end removes sample
        // bytes only.
        file.resize(file.size() - (16 - c.keepBytes));
        fxhost::WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(write("in.wav", file), error)) << error;
        EXPECT_EQ(reader.frames(), c.frames);
        const std::vector<float> got = readAll(reader);
        ASSERT_EQ(got.size(), c.frames * 2);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], (float)(i * 1000) / 32768.0f);
    }
}

TEST_F(WavFileTest, RefusesWhatItCannotRead)
{
    Bytes samples(16, 0);
    // Changes one thing in an otherwise sound layout, so each refusal has a single cause.
    auto layout = [](auto change) { Layout l; change(l); return l; };
    Bytes rifx = wavFile(Layout(), samples);
    rifx[3] = 'X';
    Bytes truncatedFmt = wavFile(Layout(), samples);
    // Keeps the 12-byte RIFF header, the 8-byte chunk header and 10 of the 16 bytes that the fmt
    // chunk declares.
    truncatedFmt.resize(12 + 8 + 10);
    Bytes shortFmt;
    putTag(shortFmt, "RIFF");
    put32(shortFmt, 24);
    putTag(shortFmt, "WAVE");
    // Unlike the truncated one, this chunk is complete as declared, but 12 bytes are fewer than
    // the 16 a format needs.
    putChunk(shortFmt, "fmt ", Bytes(12, 0), 12);
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"empty file", Bytes(), "not a WAV file"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, "not a WAV file"},
        {"big-endian RIFX", rifx, "not a WAV file"},
        {"8-bit PCM", wavFile(layout([](Layout& l) { l.bits = 8; }), samples), "unsupported sample size"},
        {"64-bit float", wavFile(layout([](Layout& l) { l.tag = 3; l.bits = 64; }), samples),
         "unsupported sample size"},
        {"ADPCM", wavFile(layout([](Layout& l) { l.tag = 2; l.bits = 4; }), samples), "unsupported WAV encoding"},
        {"extensible, foreign GUID",
         wavFile(layout([](Layout& l) { l.subFormat = 1; l.badGuid = true; }), samples), "unknown sub-format"},
        {"no channels", wavFile(layout([](Layout& l) { l.channels = 0; }), samples), "channel count"},
        {"block align off", wavFile(layout([](Layout& l) { l.blockAlignDelta = 2; }), samples), "inconsistent"},
        {"zero sample rate", wavFile(layout([](Layout& l) { l.rate = 0; }), samples), "sample rate"},
        {"data before fmt", wavFile(layout([](Layout& l) { l.dataBeforeFmt = true; }), samples), "before the fmt"},
        {"no data chunk", wavFile(layout([](Layout& l) { l.noData = true; }), samples), "no data chunk"},
        {"truncated fmt", truncatedFmt, "truncated fmt"},
        {"fmt too short", shortFmt, "malformed fmt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fxhost::WavReader reader;
        std::string error;
        const std::string path = write("bad.wav", c.file);
        EXPECT_FALSE(reader.open(path, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the message begins with the path.
        EXPECT_EQ(error.rfind(path, 0), 0u) << "the error names the file: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    fxhost::WavReader reader;
    std::string error;
    EXPECT_FALSE(reader.open((folder / "missing.wav").string(), error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(reader.open(folder.string(), error));
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
}

TEST_F(WavFileTest, WritesFloatFilesThatReadBackExactly)
{
    // Counts on both sides of the change to an extensible header, which is expected above two
    // channels.
    for (int channels : {1, 2, 3, 8}) {
        SCOPED_TRACE(channels);
        std::vector<float> samples;
        // Eleven frames with peaks near 1.75, so a writer that clipped to 1 would be noticed.
        for (int i = 0; i < 11 * channels; ++i)
            samples.push_back(std::sin(0.37f * (float)i) * 1.75f);
        samples[1] = -0.0f;
        samples[2] = 1e-40f; // denormal
        const std::string path = (folder / "out.wav").string();
        {
            fxhost::WavWriter writer;
            std::string error;
            ASSERT_TRUE(writer.open(path, channels, 48000, error)) << error;
            // Two calls of 4 and 7 frames show that successive writes join without a gap. The
            // pointer advances in samples, the count in frames.
            ASSERT_TRUE(writer.write(samples.data(), 4, error)) << error;
            ASSERT_TRUE(writer.write(samples.data() + 4 * channels, 7, error)) << error;
            ASSERT_TRUE(writer.commit(error)) << error;
        }
        const Bytes file = readBytes(path);
        const bool extensible = channels > 2;
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        // The RIFF size leaves out its own field and the tag before it, hence the 8. Three of its
        // four bytes are enough for files this small.
        EXPECT_EQ(file[4] | (file[5] << 8) | (file[6] << 16), (int)file.size() - 8);
        // The format tag comes after the 12-byte RIFF header and the 8-byte chunk header. The
        // sub-format checked below lies 24 bytes further on.
        EXPECT_EQ(file[20] | (file[21] << 8), extensible ? 0xFFFE : 3);
        if (extensible) {
            EXPECT_EQ(file[44] | (file[45] << 8), 3) << "float sub-format";
        }

        fxhost::WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(path, error)) << error;
        EXPECT_EQ(reader.format().channels, channels);
        EXPECT_EQ(reader.format().sampleRate, 48000u);
        EXPECT_EQ(reader.format().coding, fxhost::SampleCoding::Float32);
        const std::vector<float> got = readAll(reader);
        ASSERT_EQ(got.size(), samples.size());
        // Compares bits, since == would let a lost sign of zero pass.
        EXPECT_EQ(std::memcmp(got.data(), samples.data(), samples.size() * 4), 0);
    }
}

TEST_F(WavFileTest, DestinationIsReplacedWholeOrLeftAlone)
{
    const std::string path = (folder / "out.wav").string();
    const Bytes old = {'o', 'l', 'd'};
    write("out.wav", old);
    const float frame[2] = {0.5f, -0.5f};
    std::string error;
    {
        fxhost::WavWriter writer;
        ASSERT_TRUE(writer.open(path, 2, 44100, error)) << error;
        ASSERT_TRUE(writer.write(frame, 1, error));
        // Until commit, the samples go to a separate file, so the destination keeps its old
        // content.
        EXPECT_TRUE(fs::exists(writer.temporaryPath()));
        EXPECT_EQ(fs::path(writer.temporaryPath()).parent_path(), folder) << "same folder, so the move is a rename";
    } // abandoned: never committed
    EXPECT_EQ(readBytes(path), old);
    // One entry means that only out.wav remains and the abandoned writer removed its temporary
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "temporary file left";

    fxhost::WavWriter writer;
    ASSERT_TRUE(writer.open(path, 2, 44100, error)) << error;
    ASSERT_TRUE(writer.write(frame, 1, error));
    ASSERT_TRUE(writer.commit(error)) << error;
    // The header takes 58 bytes and the one stereo frame 8, so nothing of the old three bytes is
    // left.
    EXPECT_EQ(readBytes(path).size(), 58u + 8u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    fxhost::WavWriter nowhere;
    // A missing folder must be reported by open already, before any samples are written.
    EXPECT_FALSE(nowhere.open((folder / "no-such-folder" / "out.wav").string(), 2, 44100, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

} // namespace
