// fxhost render PLUGIN IN OUT [options]: an audio file through a plug-in.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "PluginSession.h"
#include "System.h"
#include "WavFile.h"

namespace fxhost {

namespace {

volatile std::sig_atomic_t interrupted = 0;
// The file being written, for the crash handler.
char unfinishedFile[4096];

void onInterrupt(int)
{
    interrupted = 1;
}

// A plug-in that crashes takes fxhost with it; the unfinished file goes first.
void onCrash(int signal)
{
    if (unfinishedFile[0])
        removeFileNow(unfinishedFile);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

const int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL};

void watchCrashes(const std::string& temporary)
{
    if (temporary.size() >= sizeof unfinishedFile)
        return;
    std::memcpy(unfinishedFile, temporary.c_str(), temporary.size() + 1);
    for (int signal : kCrashSignals)
        std::signal(signal, onCrash);
}

void unwatchCrashes()
{
    for (int signal : kCrashSignals)
        std::signal(signal, SIG_DFL);
    unfinishedFile[0] = 0;
}

// A bar on stderr, only for a person watching a terminal.
class ProgressBar {
public:
    explicit ProgressBar(uint64_t total) : total_(total), enabled_(total > 0 && stderrIsTerminal()) {}

    void update(uint64_t done)
    {
        if (!enabled_)
            return;
        const int percent = (int)(done * 100 / total_);
        if (percent == shown_)
            return;
        shown_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\rfxhost: rendering [%.*s%*s] %3d%%", filled, "########################################",
                     kWidth - filled, "", percent);
        std::fflush(stderr);
    }

    void finish()
    {
        if (enabled_ && shown_ >= 0)
            std::fprintf(stderr, "\n");
        enabled_ = false;
    }

private:
    uint64_t total_;
    bool enabled_;
    int shown_ = -1;
};

const char* const kUsage = "render: usage: fxhost render PLUGIN IN.wav OUT.wav [--program N] "
                           "[--set NAME_OR_INDEX=VALUE ...] [--rate R] [--block N] [--tempo BPM] [--pins IN,OUT] [--accumulate]";

} // namespace

int renderCommand(int argc, char** argv)
{
    SessionOptions options;
    bool accumulate = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        if (parseSessionOption(i, argc, argv, options, error)) {
            if (!error.empty())
                return report(kExitUsage, "render: " + error);
        } else if (arg == "--accumulate") {
            accumulate = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return report(kExitUsage, "render: unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3)
        return report(kExitUsage, kUsage);
    const std::string& pluginPath = positional[0];
    const std::string& inputPath = positional[1];
    const std::string& outputPath = positional[2];

    std::string error;
    WavReader reader;
    if (!reader.open(inputPath, error))
        return report(kExitFailure, error);
    const WavFormat format = reader.format();

    PluginSession session;
    if (!session.open(pluginPath, options, error) || !session.configure(options, format.sampleRate, error) ||
        !session.canProcess(accumulate, error))
        return report(kExitFailure, error);

    const int inputs = session.inputs();
    const int outputs = session.outputs();
    const int block = session.blockSize();
    if (format.channels > inputs)
        std::fprintf(stderr, "fxhost: note: %s has %d channels, the plug-in takes %d; the rest are left out\n",
                     inputPath.c_str(), format.channels, inputs);

    WavWriter writer;
    if (!writer.open(outputPath, outputs, (uint32_t)std::lround(session.sampleRate()), error))
        return report(kExitFailure, error);

    ChannelBuffers in, out;
    in.allocate(inputs, block);
    out.allocate(outputs, block);
    std::vector<float> fileFrames((size_t)block * (size_t)format.channels);
    std::vector<float> outFrames((size_t)block * (size_t)outputs);
    std::vector<int> sources((size_t)inputs);
    for (int c = 0; c < inputs; ++c)
        sources[(size_t)c] = sourceChannel(c, format.channels);

    interrupted = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    watchCrashes(writer.temporaryPath());
    ProgressBar progress(reader.frames());
    uint64_t done = 0;
    session.start();
    for (;;) {
        const size_t frames = reader.read(fileFrames.data(), (size_t)block);
        if (frames == 0 || interrupted)
            break;
        for (int c = 0; c < inputs; ++c) {
            float* channel = in.channel(c);
            const int source = sources[(size_t)c];
            for (size_t i = 0; i < frames; ++i)
                channel[i] = source < 0 ? 0.0f : fileFrames[i * (size_t)format.channels + (size_t)source];
        }
        session.process(in.pointers(), out.pointers(), (int)frames, accumulate);
        for (int c = 0; c < outputs; ++c) {
            const float* channel = out.channel(c);
            for (size_t i = 0; i < frames; ++i)
                outFrames[i * (size_t)outputs + (size_t)c] = channel[i];
        }
        if (!writer.write(outFrames.data(), frames, error)) {
            progress.finish();
            unwatchCrashes();
            return report(kExitFailure, error);
        }
        done += frames;
        progress.update(done);
    }
    session.stop();
    unwatchCrashes();
    progress.finish();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (interrupted) {
        writer.discard();
        return report(130, "interrupted; " + outputPath + " not written");
    }
    if (!reader.error().empty())
        return report(kExitFailure, reader.error());
    reader.close();
    if (!writer.commit(error))
        return report(kExitFailure, error);
    return kExitOk;
}

} // namespace fxhost
