// AudioFile on fxhost's own WAV code, for systems without libsndfile.
#include <vector>

#include "AudioFile.h"
#include "WavFile.h"

namespace fxhost {

// Puts the AudioReader and AudioWriter interface on top of WavReader and WavWriter, which keep the
// file state, errors and truncation themselves. What is added here is the check of container and
// channel count, the description of the opened file, and the conversion of floats to integers. For
// integer formats write passes samples through a SampleQuantiser made in start; floats go to
// WavWriter as they come.
std::string audioLibrary()
{
    return "fxhost's own WAV code";
}

// The sample rate is left unnamed because no rate is refused here.
bool canWrite(const OutputFormat& format, int channels, double, std::string& error)
{
    if (format.container != Container::kWav && format.container != Container::kWavExtensible) {
        error = "this build writes WAV only (" + formatText(format) + " needs libsndfile, which it lacks)";
        return false;
    }
    if (channels <= 0 || channels > WavReader::kMaxChannels) {
        error = "cannot write " + std::to_string(channels) + " channels to a WAV file";
        return false;
    }
    return true;
}

struct AudioReader::Impl {
    WavReader wav;
    AudioInfo info;
};

AudioReader::AudioReader() : impl_(new Impl()) {}
AudioReader::~AudioReader() = default;

bool AudioReader::open(const std::string& path, std::string& error)
{
    // Each open starts from a new WavReader, so nothing of an earlier file carries over, even when
    // this open fails.
    impl_.reset(new Impl());
    if (!impl_->wav.open(path, error))
        return false;
    const WavFormat& format = impl_->wav.format();
    impl_->info.channels = format.channels;
    impl_->info.sampleRate = format.sampleRate;
    impl_->info.frames = impl_->wav.frames();
    impl_->info.description = std::string("WAV, ") + codingName(format.coding);
    return true;
}

const AudioInfo& AudioReader::info() const
{
    return impl_->info;
}

size_t AudioReader::read(float* interleaved, size_t frames)
{
    return impl_->wav.read(interleaved, frames);
}

const std::string& AudioReader::error() const
{
    return impl_->wav.error();
}

bool AudioReader::truncated() const
{
    return impl_->wav.truncated();
}

struct AudioWriter::Impl {
    WavWriter wav;
    std::unique_ptr<SampleQuantiser> quantiser;
    std::vector<int32_t> integers;
    int channels = 0;
};

AudioWriter::AudioWriter() : impl_(new Impl()) {}

AudioWriter::~AudioWriter()
{
    discard();
}

bool AudioWriter::start(const std::string& path, int channels, uint32_t sampleRate, const OutputFormat& format,
                        std::string& error)
{
    // Whatever is neither 16 nor 24-bit is written as 32-bit float.
    const SampleCoding coding = format.bits == SampleBits::k16   ? SampleCoding::Int16
                                : format.bits == SampleBits::k24 ? SampleCoding::Int24
                                                                 : SampleCoding::Float32;
    if (!impl_->wav.open(path, channels, sampleRate, error, coding, format.container == Container::kWavExtensible))
        return false;
    impl_->channels = channels;
    // The quantiser's width has to match the coding given to the writer above. Null means float,
    // which write and clippedSamples test for.
    impl_->quantiser.reset(isPcm(format) ? new SampleQuantiser(coding == SampleCoding::Int16 ? 16 : 24) : nullptr);
    return true;
}

bool AudioWriter::write(const float* interleaved, size_t frames, std::string& error)
{
    if (!impl_->quantiser)
        return impl_->wav.write(interleaved, frames, error);
    // A frame holds one sample per channel, so 512 stereo frames make 1024 integers.
    const size_t samples = frames * (size_t)impl_->channels;
    impl_->integers.resize(samples);
    // The samples are quantised in interleaved order, all channels sharing one dither sequence.
    // The values go on as quantise returns them, without a shift to the top of the 32 bits.
    for (size_t i = 0; i < samples; ++i)
        impl_->integers[i] = impl_->quantiser->quantise(interleaved[i]);
    return impl_->wav.write(impl_->integers.data(), frames, error);
}

bool AudioWriter::commit(std::string& error)
{
    return impl_->wav.commit(error);
}

void AudioWriter::discard()
{
    impl_->wav.discard();
}

uint64_t AudioWriter::clippedSamples() const
{
    // The quantiser outlives commit, so the count can still be read afterwards.
    return impl_->quantiser ? impl_->quantiser->clipped() : 0;
}

const std::string& AudioWriter::temporaryPath() const
{
    return impl_->wav.temporaryPath();
}

} // namespace fxhost
