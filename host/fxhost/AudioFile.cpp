// What the audio file code of every system shares: format names and the quantiser.
#include "AudioFile.h"

#include <cmath>

#include "CommandLine.h"

namespace fxhost {

namespace {

// One row per container. The searches below take the first match, and wav and wavex share an
// extension, so a path alone cannot ask for wavex.
const struct {
    Container container;
    const char* name;
    const char* extension;
    const char* text;
} kContainers[] = {
    {Container::kWav, "wav", ".wav", "WAV"},
    {Container::kWavExtensible, "wavex", ".wav", "WAV extensible"},
    {Container::kAiff, "aiff", ".aiff", "AIFF"},
    {Container::kFlac, "flac", ".flac", "FLAC"},
    {Container::kOgg, "ogg", ".ogg", "Ogg Vorbis"},
};

// Several extensions may lead to one container, and .wav leads to the plain kind.
const struct {
    const char* extension;
    Container container;
} kExtensions[] = {
    {".wav", Container::kWav},   {".aif", Container::kAiff}, {".aiff", Container::kAiff}, {".aifc", Container::kAiff},
    {".flac", Container::kFlac}, {".ogg", Container::kOgg},  {".oga", Container::kOgg},
};

} // namespace

// On false the caller's container is left as it was.
bool containerNamed(const std::string& name, Container& container)
{
    for (const auto& entry : kContainers)
        if (equalsIgnoringCase(name, entry.name)) {
            container = entry.container;
            return true;
        }
    return false;
}

const char* containerName(Container container)
{
    for (const auto& entry : kContainers)
        if (entry.container == container)
            return entry.name;
    return "?";
}

const char* extensionOf(Container container)
{
    for (const auto& entry : kContainers)
        if (entry.container == container)
            return entry.extension;
    return "";
}

// Without an extension the answer is WAV and true. An unknown one gives false and leaves container
// alone, but extension is filled in either way.
bool containerOfPath(const std::string& path, Container& container, std::string& extension)
{
    const size_t slash = path.find_last_of("/\\");
    // Folders are cut off first, so the dot in "takes.old/one" is not taken for an extension.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot in front starts a hidden file's name: ".flac" has no extension, while "a.b.flac" has
    // ".flac".
    extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    if (extension.empty()) {
        container = Container::kWav;
        return true;
    }
    for (const auto& entry : kExtensions)
        if (equalsIgnoringCase(extension, entry.extension)) {
            container = entry.container;
            return true;
        }
    return false;
}

// FLAC stores integer samples, so it cannot take the float default.
SampleBits defaultBits(Container container)
{
    return container == Container::kFlac ? SampleBits::k24 : SampleBits::k32Float;
}

bool bitsNamed(const std::string& name, SampleBits& bits)
{
    if (name == "16")
        bits = SampleBits::k16;
    else if (name == "24")
        bits = SampleBits::k24;
    else if (name == "32f")
        bits = SampleBits::k32Float;
    else
        return false;
    return true;
}

bool isPcm(const OutputFormat& format)
{
    return format.container != Container::kOgg && format.bits != SampleBits::k32Float;
}

std::string formatText(const OutputFormat& format)
{
    std::string text;
    for (const auto& entry : kContainers)
        if (entry.container == format.container)
            text = entry.text;
    // Ogg Vorbis has no sample width to name, so bits is ignored.
    if (format.container == Container::kOgg)
        return text;
    return text + (format.bits == SampleBits::k16   ? ", 16-bit"
                   : format.bits == SampleBits::k24 ? ", 24-bit"
                                                    : ", 32-bit float");
}

bool AudioWriter::open(const std::string& path, int channels, uint32_t sampleRate, const OutputFormat& format,
                       std::string& error)
{
    // Whatever was open before is discarded first, even if the new format is then refused.
    discard();
    std::string reason;
    if (!canWrite(format, channels, sampleRate, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return start(path, channels, sampleRate, format, error);
}

SampleQuantiser::SampleQuantiser(int bits)
    : scale_(std::ldexp(1.0, bits - 1)), lowest_(-(int32_t)scale_), highest_((int32_t)scale_ - 1)
{
}

int32_t SampleQuantiser::quantise(float value)
{
    // xorshift32: two uniform steps in [0, 1), their difference triangular in (-1, 1).
    auto uniform = [this]() {
        // A state of zero would stay zero and end the dither, so it must start from another value.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ * (1.0 / 4294967296.0);
    };
    const double dither = uniform() - uniform();
    // Counted before dither, so noise alone never counts as clipping. Exactly 1.0 is not counted,
    // though at 16 bits it is held to 32767.
    if (std::fabs(value) > 1.0f)
        ++clipped_;
    // A NaN becomes silence, since converting it to an integer is undefined.
    const double scaled = std::isnan(value) ? 0.0 : (double)value * scale_;
    const double rounded = std::floor(scaled + dither + 0.5);
    // The limits are tested in double, so an infinity or a huge value never reaches the cast.
    if (rounded <= (double)lowest_)
        return lowest_;
    if (rounded >= (double)highest_)
        return highest_;
    return (int32_t)rounded;
}

} // namespace fxhost
