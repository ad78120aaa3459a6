// fxhost render PLUGIN IN OUT [options], and PLUGIN IN... --out-dir DIR: audio files
// through a plug-in, each with its own instance, several at once in a batch.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AudioFile.h"
#include "CommandLine.h"
#include "Commands.h"
#include "CrashReport.h"
#include "PluginSession.h"
#include "platform/HostSystem.h"

namespace fxhost {

namespace {

// sig_atomic_t is the integer type that the language lets a signal handler write, and volatile
// makes the render loops read it afresh on every pass.
volatile std::sig_atomic_t interrupted = 0;

// Only raises the flag. Stopping the session, releasing the unfinished-file slot and reporting are
// left to ordinary code, which checks the flag before each block and, in a batch, before each
// file.
void onInterrupt(int)
{
    interrupted = 1;
}

// A tail runs until the outputs stay below -90 dBFS this long, at most kMaxAutoTailSeconds.
constexpr double kTailQuietSeconds = 0.2;
// -90 dB as a linear amplitude: 10^(-90/20) = 3.162e-5, where 1.0 is full scale.
constexpr float kTailQuietLevel = 3.16227766e-5f;
constexpr double kMaxAutoTailSeconds = 60.0;
// The limit for a fixed --tail; the error text in renderCommand spells out the same 600, so the
// two change together.
constexpr double kMaxTailSeconds = 600.0;
// Each job registers its temporary file under its own slot number, so there can be no more jobs
// than slots for unfinished files.
constexpr int kMaxJobs = kMaxUnfinishedFiles;

// Filled by renderCommand. In a batch all workers read one copy at the same time, so nothing may
// change it once they have started.
struct RenderSettings {
    SessionOptions options;
    bool accumulate = false;
    bool tailAuto = true;     // until silence, where the plug-in may have a tail
    double tailSeconds = 0.0; // a fixed tail otherwise
    bool formatGiven = false;
    // Counts only when formatGiven is set; otherwise the container follows from the file name.
    Container container = Container::kWav;
    bool bitsGiven = false;
    // Counts only when bitsGiven is set; otherwise defaultBits picks the depth for the container.
    SampleBits bits = SampleBits::k32Float;
    // Empty means a single file; a folder here switches renderCommand to batch mode.
    std::string outDir;
    int jobs = 0; // 0: one per core
};

void warn(const std::string& text)
{
    report(0, "warning: " + text);
}

// A bar on stderr for one file, only for a person watching a terminal.
class ProgressBar {
public:
    // A total of 0 disables the bar, which also keeps update from dividing by zero; renderFile
    // passes 0 when no bar is wanted.
    explicit ProgressBar(uint64_t total) : total_(total), enabled_(total > 0 && platform::stderrIsTerminal()) {}

    void update(uint64_t done)
    {
        if (!enabled_)
            return;
        // Rounds down, so 100 appears only once everything is done: 999 of 1000 frames is still
        // 99. The min holds the bar at 100 if more frames arrive than the total announced.
        const int percent = (int)(std::min(done, total_) * 100 / total_);
        // Redraws only when the whole percentage moves, at most 101 times per file however small
        // the blocks are.
        if (percent == shown_)
            return;
        shown_ = percent;
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        // The precision cuts the string of 40 signs to the filled part and the empty string is
        // padded to the rest: 50 % prints 20 signs and 20 spaces. kWidth must not exceed the
        // length of that string.
        std::fprintf(stderr, "\rfxhost: rendering [%.*s%*s] %3d%%", filled, "########################################",
                     kWidth - filled, "", percent);
        std::fflush(stderr);
    }

    void finish()
    {
        // The line break is needed only if a bar was drawn, so that the next message does not land
        // on its line.
        if (enabled_ && shown_ >= 0)
            std::fprintf(stderr, "\n");
        enabled_ = false;
    }

private:
    uint64_t total_;
    bool enabled_;
    // -1 differs from every percentage, so even 0 % is drawn the first time, and finish can tell
    // that nothing was shown.
    int shown_ = -1;
};

// The format of one output: --format and --bits, else what the name's extension says.
bool outputFormat(const std::string& path, const RenderSettings& settings, OutputFormat& format, std::string& error)
{
    Container named = Container::kWav;
    std::string extension;
    const bool known = containerOfPath(path, named, extension);
    if (settings.formatGiven) {
        format.container = settings.container;
        // Plain and extensible WAV share the .wav name, so --format wavex with out.wav is accepted
        // although the name alone means plain WAV.
        const bool wavNames = named == Container::kWav &&
                              (settings.container == Container::kWav || settings.container == Container::kWavExtensible);
        // With --format, a name without an extension is accepted as it stands, but an extension
        // that contradicts the format is refused: --format flac with out.wav fails.
        if (!extension.empty() && (!known || (named != settings.container && !wavNames))) {
            error = path + ": its extension " + extension + " is not that of --format " +
                    containerName(settings.container) + " (" + extensionOf(settings.container) + ")";
            return false;
        }
    } else if (!known) {
        error = path + ": fxhost does not write " + extension +
                " files (.wav, .aiff, .flac, .ogg; --format wav, wavex, aiff, flac or ogg)";
        return false;
    } else {
        format.container = named;
    }
    // Tested on the container finally chosen, so --bits is refused whether Ogg came from --format
    // or from the file name.
    if (settings.bitsGiven && format.container == Container::kOgg) {
        error = "--bits: Ogg Vorbis has no bit depth to choose";
        return false;
    }
    format.bits = settings.bitsGiven ? settings.bits : defaultBits(format.container);
    return true;
}

// One file through its own instance; false with a one-line reason. `slot` names the
// unfinished file for the crash handler.
bool renderFile(const std::string& pluginPath, const RenderSettings& settings, const std::string& inputPath,
                const std::string& outputPath, int slot, bool showBar, std::string& error)
{
    // Comes before anything is opened, because a successful commit would put the result in the
    // place of the source.
    if (platform::sameFile(inputPath, outputPath)) {
        error = outputPath + " is the input " + inputPath + ": the output would replace it";
        return false;
    }
    AudioReader reader;
    if (!reader.open(inputPath, error))
        return false;
    const AudioInfo& input = reader.info();
    const SessionOptions& options = settings.options;
    // The file's own rate is used unless --rate names another. The frames stay as they are, so
    // only the speed and pitch at playback change.
    if (options.sampleRate > 0.0 && std::fabs(options.sampleRate - input.sampleRate) > 1e-9) {
        char text[64];
        std::snprintf(text, sizeof text, "--rate %g Hz", options.sampleRate);
        warn(inputPath + " is at " + std::to_string(input.sampleRate) + " Hz; " + text +
             " relabels it (nothing is resampled)");
    }
    OutputFormat format;
    if (!outputFormat(outputPath, settings, format, error))
        return false;

    PluginSession session;
    // The order matters: the session is configured with the input's rate, and the channel counts,
    // block size and rate read below are those of the configured session.
    if (!session.open(pluginPath, options, error) || !session.configure(options, input.sampleRate, error) ||
        !session.canProcess(settings.accumulate, error))
        return false;
    const int inputs = session.inputs();
    const int outputs = session.outputs();
    const int block = session.blockSize();
    if (input.channels > inputs)
        report(0, "note: " + inputPath + " has " + std::to_string(input.channels) + " channels, the plug-in takes " +
                      std::to_string(inputs) + "; the rest are left out");
    // Answer 1 means "no tail"; 0 (not said) or a length is measured.
    const bool tailUntilQuiet = settings.tailAuto && session.plugin().dispatch(effGetTailSize) != 1;
    const double rate = session.sampleRate();
    // Tails are counted in frames at the session's rate: 0.5 s at 44100 Hz is 22050 frames.
    const uint64_t fixedTail = settings.tailAuto ? 0 : (uint64_t)std::llround(settings.tailSeconds * rate);
    // The limit is 0 when the tail is automatic and the plug-in reports none, so the loop ends as
    // soon as the input does.
    const uint64_t maxTail = tailUntilQuiet ? (uint64_t)std::llround(kMaxAutoTailSeconds * rate) : fixedTail;
    const uint64_t quietFrames = (uint64_t)std::llround(kTailQuietSeconds * rate);

    AudioWriter writer;
    if (!writer.open(outputPath, outputs, (uint32_t)std::lround(rate), format, error))
        return false;

    ChannelBuffers in, out;
    in.allocate(inputs, block);
    out.allocate(outputs, block);
    std::vector<float> fileFrames((size_t)block * (size_t)input.channels);
    std::vector<float> outFrames((size_t)block * (size_t)outputs);
    std::vector<int> sources((size_t)inputs);
    // Fixes once which file channel feeds each plug-in input; a negative entry means the input
    // gets silence.
    for (int c = 0; c < inputs; ++c)
        sources[(size_t)c] = sourceChannel(c, input.channels);
    // Tail frames after the last one above the quiet level, kept until a louder one comes.
    std::vector<float> pending;

    // Registered as soon as the temporary file exists; each way out from here on must clear the
    // slot again.
    setUnfinishedFile(slot, writer.temporaryPath());
    ProgressBar progress(showBar ? input.frames : 0);
    uint64_t done = 0, tail = 0;
    bool inTail = false;
    session.start();
    // Failures inside the loop break instead of returning, so that session.stop and
    // progress.finish below run in every case.
    while (!interrupted) {
        size_t frames = 0;
        if (!inTail) {
            // Zero frames means the end of the input or a read error; the two are told apart by
            // reader.error() after the loop.
            frames = reader.read(fileFrames.data(), (size_t)block);
            if (frames == 0) {
                inTail = true;
                // One clearing serves the whole tail, since the copy from the file below no longer
                // runs once inTail is set.
                in.clear(block);
            }
        }
        if (inTail) {
            if (tail >= maxTail)
                break;
            // Shortens the last block to hit the limit exactly: with 22050 tail frames and blocks
            // of 512, 43 full blocks make 22016 and the last has 34.
            frames = (size_t)std::min<uint64_t>((uint64_t)block, maxTail - tail);
        } else {
            for (int c = 0; c < inputs; ++c) {
                float* channel = in.channel(c);
                const int source = sources[(size_t)c];
                for (size_t i = 0; i < frames; ++i)
                    channel[i] = source < 0 ? 0.0f : fileFrames[i * (size_t)input.channels + (size_t)source];
            }
        }
        session.process(in.pointers(), out.pointers(), (int)frames, settings.accumulate);
        for (int c = 0; c < outputs; ++c) {
            const float* channel = out.channel(c);
            // The plug-in works with one buffer per channel, the writer with interleaved frames:
            // with two outputs, frame 3 of channel 1 goes to index 7.
            for (size_t i = 0; i < frames; ++i)
                outFrames[i * (size_t)outputs + (size_t)c] = channel[i];
        }
        size_t keep = frames; // frames of this block written now
        if (inTail && tailUntilQuiet) {
            size_t loud = 0; // frames up to the last loud one
            // Finds the last sample that is not quiet. The negated comparison makes a NaN count as
            // loud, since every comparison with it is false. With two outputs, a last loud sample
            // at index 5 belongs to frame 2, so loud becomes 3.
            for (size_t i = 0; i < frames * (size_t)outputs; ++i)
                if (!(std::fabs(outFrames[i]) < kTailQuietLevel))
                    loud = i / (size_t)outputs + 1;
            // A loud frame proves that the held-back quiet was only a pause, so it is written
            // first, ahead of this block, to keep the frames in order.
            if (loud > 0 && !pending.empty()) {
                if (!writer.write(pending.data(), pending.size() / (size_t)outputs, error))
                    break;
                pending.clear();
            }
            // Only the quiet end of the block is held back. If no frame was loud, the whole block
            // joins what is already pending.
            pending.insert(pending.end(), outFrames.begin() + (long)(loud * (size_t)outputs),
                           outFrames.begin() + (long)(frames * (size_t)outputs));
            keep = loud;
        }
        if (keep > 0 && !writer.write(outFrames.data(), keep, error))
            break;
        if (inTail) {
            // Counts the frames processed, including those still pending, so the limit holds even
            // for a tail that swings between loud and quiet.
            tail += frames;
            // Checked once per block: 0.2 s at 44100 Hz is 8820 frames, which blocks of 512 reach
            // after 18 blocks (9216) of unbroken quiet. The pending frames are then dropped, so
            // the file ends at its last loud frame.
            if (tailUntilQuiet && pending.size() / (size_t)outputs >= quietFrames)
                break;
        } else {
            // Tail frames are left out, as the bar's total is the length of the input.
            done += frames;
            progress.update(done);
        }
    }
    session.stop();
    progress.finish();
    // A failed write is known only by the text in error, so callers must pass in an empty string.
    // An interruption takes precedence and replaces that text.
    if (!error.empty() || interrupted) {
        setUnfinishedFile(slot, "");
        if (interrupted)
            error = "interrupted; " + outputPath + " not written";
        return false;
    }
    if (!reader.error().empty()) {
        setUnfinishedFile(slot, "");
        error = reader.error();
        return false;
    }
    if (reader.truncated())
        warn(inputPath + " ends before its header says: " + std::to_string(done) + " frames were rendered");
    if (tailUntilQuiet && tail >= maxTail)
        warn(outputPath + ": the tail was still sounding after " + std::to_string((int)kMaxAutoTailSeconds) +
             " s and is cut there");
    if (writer.clippedSamples() > 0)
        warn(outputPath + ": " + std::to_string(writer.clippedSamples()) + " samples beyond +-1.0 clipped to " +
             formatText(format));
    // The slot is cleared only after commit returns, so the crash handler knows of the temporary
    // file until the very end.
    const bool committed = writer.commit(error);
    setUnfinishedFile(slot, "");
    return committed;
}

// Names that begin with a dot, such as hidden files, are left out, and so are names without an
// extension.
bool isAudioName(const std::string& name)
{
    Container container;
    std::string extension;
    return name[0] != '.' && containerOfPath(name, container, extension) && !extension.empty();
}

// The files a batch renders: each IN, and the audio files (by extension) in each folder IN.
bool batchInputs(const std::vector<std::string>& given, std::vector<std::string>& inputs, std::string& error)
{
    namespace fs = std::filesystem;
    for (const std::string& path : given) {
        std::error_code code;
        // Whatever is not a folder is taken as a file unseen, even a path that does not exist: it
        // then fails alone in renderFile and the rest of the batch goes on.
        if (!fs::is_directory(path, code)) {
            inputs.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        // Looks only at the folder itself, not at folders within it. The error_code forms report a
        // failure through code instead of throwing, and a failure ends the loop.
        for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code))
            if (it->is_regular_file(code) && isAudioName(it->path().filename().string()))
                found.push_back(it->path().string());
        if (code) {
            error = path + ": cannot list the folder (" + code.message() + ")";
            return false;
        }
        // Directory order is unspecified, so sorting makes the order repeatable; the folders
        // themselves keep their order on the command line.
        std::sort(found.begin(), found.end());
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    if (inputs.empty()) {
        error = "render: no audio files (.wav, .aif, .aiff, .aifc, .flac, .ogg, .oga) in the folders given";
        return false;
    }
    return true;
}

// OUT-DIR/NAME.EXT for each input: the format's extension (--format, else the input's own).
bool batchOutputs(const RenderSettings& settings, const std::vector<std::string>& inputs,
                  std::vector<std::string>& outputs, std::string& error)
{
    namespace fs = std::filesystem;
    std::set<std::string> taken;
    for (const std::string& input : inputs) {
        // An input whose extension is not known gets a .wav output, unless --format decides.
        Container container = Container::kWav;
        std::string extension;
        if (settings.formatGiven)
            container = settings.container;
        else if (!containerOfPath(input, container, extension))
            container = Container::kWav;
        const std::string name = fs::path(input).stem().string() + extensionOf(container);
        const std::string output = (fs::path(settings.outDir) / name).string();
        // All outputs share one folder, so equal names collide: a/kick.wav with b/kick.wav, or
        // kick.wav with kick.aiff under --format flac. The batch is refused before anything is
        // rendered.
        if (!taken.insert(name).second) {
            error = "render: two inputs would both write " + output + " (one is " + input + ")";
            return false;
        }
        outputs.push_back(output);
    }
    return true;
}

// Rounds to whole seconds first, so the seconds never show as 60: 119.6 becomes 2:00.
std::string minutesAndSeconds(double seconds)
{
    char text[32];
    const long whole = std::lround(seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// Takes the settings by value because the probe below replaces the option texts in them. Returns
// the exit code: 0 if all files were rendered, otherwise the number of failures or a fixed code.
int renderBatch(const std::string& pluginPath, RenderSettings settings, const std::vector<std::string>& given)
{
    namespace fs = std::filesystem;
    std::vector<std::string> inputs, outputs;
    std::string error;
    if (!batchInputs(given, inputs, error) || !batchOutputs(settings, inputs, outputs, error))
        return report(kExitUsage, error);
    std::error_code code;
    // Creates only the last folder of the path; its parent must already exist.
    if (!fs::is_directory(settings.outDir, code) && !fs::create_directory(settings.outDir, code))
        return report(kExitFailure, settings.outDir + ": cannot make the folder (" + code.message() + ")");
    // The plug-in and the settings are checked once, and texts turned into values once.
    {
        PluginSession probe;
        // A bad plug-in or setting is reported once here rather than once per file. The 44100 Hz
        // serves only this check, as renderFile configures each instance with its own input's
        // rate.
        if (!probe.open(pluginPath, settings.options, error) || !probe.configure(settings.options, 44100.0, error))
            return report(kExitFailure, error);
        settings.options.settings = probe.settingsAsValues();
    }
    // hardware_concurrency may return 0 when the number of cores is unknown; one job is then used.
    const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
    // Never more jobs than files: 8 cores and 3 inputs give 3 jobs.
    const int jobs = std::min({settings.jobs > 0 ? settings.jobs : cores, (int)inputs.size(), kMaxJobs});

    std::atomic<size_t> next{0};
    std::atomic<int> finished{0}, failed{0};
    std::mutex lines; // one error line at a time, never inside the progress line
    const bool terminal = platform::stderrIsTerminal();
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&]() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    auto showProgress = [&](bool last) {
        if (!terminal)
            return;
        const int done = finished.load();
        std::string line = "\rfxhost: " + std::to_string(done) + " of " + std::to_string(inputs.size()) + " files";
        if (failed.load() > 0)
            line += ", " + std::to_string(failed.load()) + " failed";
        // Assumes the remaining files take as long as the finished ones on average: 3 of 10 done
        // in 12 s gives 12 / 3 * 7 = 28, shown as 0:28. The test for done > 0 also avoids a
        // division by zero.
        if (done > 0 && (size_t)done < inputs.size() && !last)
            line += ", about " + minutesAndSeconds(elapsed() / done * (double)(inputs.size() - (size_t)done)) + " left";
        // The carriage return overwrites the previous line, and the escape sequence erases what is
        // left of a longer one.
        std::fprintf(stderr, "%s\033[K%s", line.c_str(), last ? "\n" : "");
        std::fflush(stderr);
    };

    // Cleared before the handlers are installed, so that a signal arriving right after that is not
    // lost.
    interrupted = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::vector<std::thread> workers;
    for (int slot = 0; slot < jobs; ++slot)
        workers.emplace_back([&, slot]() {
            // fetch_add hands each index to exactly one worker. The flag is tested first, so after
            // an interruption no further file is taken.
            for (size_t i; !interrupted && (i = next.fetch_add(1)) < inputs.size();) {
                std::string reason;
                const bool ok = renderFile(pluginPath, settings, inputs[i], outputs[i], slot, false, reason);
                // Held to the end of the pass, so the error line, the counters and the progress
                // line of one file appear together. The rendering itself runs outside the lock.
                std::lock_guard<std::mutex> hold(lines);
                if (!ok) {
                    if (terminal)
                        std::fprintf(stderr, "\r\033[K");
                    report(0, reason);
                    ++failed;
                }
                // Counts failed files too; the successes are finished minus failed.
                ++finished;
                showProgress(false);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    showProgress(true);
    // Files never started because of an interruption count as failed: with 10 inputs, 6 finished
    // and 1 of those failed, the result is 1 + 4 = 5.
    const int failures = failed.load() + (int)(inputs.size() - (size_t)finished.load());
    std::printf("rendered %d of %d files into %s with %d job%s in %.1f s%s\n", finished.load() - failed.load(),
                (int)inputs.size(), settings.outDir.c_str(), jobs, jobs == 1 ? "" : "s", elapsed(),
                failures ? (" (" + std::to_string(failures) + " failed)").c_str() : "");
    // 130 is the shell convention 128 + 2 for SIGINT; it is returned after SIGTERM as well.
    if (interrupted)
        return report(130, "interrupted");
    // An exit status keeps only 8 bits, so 256 failures would read as success; the cap also stays
    // below the codes shells reserve from 126 up.
    return std::min(failures, 125);
}

const char* const kUsage = "render: usage: fxhost render PLUGIN IN OUT [options] | "
                           "fxhost render PLUGIN IN... --out-dir DIR [--jobs N] [options] (fxhost --help lists them)";

} // namespace

int renderCommand(int argc, char** argv)
{
    RenderSettings settings;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error, value;
        bool missing = false;
        // A true result means only that the option was recognised; a bad value shows in error.
        if (parseSessionOption(i, argc, argv, settings.options, error)) {
            if (!error.empty())
                return report(kExitUsage, "render: " + error);
        } else if (arg == "--accumulate") {
            settings.accumulate = true;
        } else if (optionValue("--tail", i, argc, argv, value, missing)) {
            // With auto the number is never parsed. When --tail is repeated, the last one decides
            // between auto and a fixed length.
            settings.tailAuto = value == "auto";
            if (missing || (!settings.tailAuto && (!parseNumber(value, settings.tailSeconds) ||
                                                   settings.tailSeconds < 0.0 || settings.tailSeconds > kMaxTailSeconds)))
                return report(kExitUsage, "render: --tail needs auto or a number of seconds (0 to 600)");
        } else if (optionValue("--format", i, argc, argv, value, missing)) {
            if (missing || !containerNamed(value, settings.container))
                return report(kExitUsage, "render: --format needs wav, wavex, aiff, flac or ogg");
            settings.formatGiven = true;
        } else if (optionValue("--bits", i, argc, argv, value, missing)) {
            if (missing || !bitsNamed(value, settings.bits))
                return report(kExitUsage, "render: --bits needs 16, 24 or 32f");
            settings.bitsGiven = true;
        } else if (optionValue("--out-dir", i, argc, argv, value, missing)) {
            if (missing || value.empty())
                return report(kExitUsage, "render: --out-dir needs a folder");
            settings.outDir = value;
        } else if (optionValue("--jobs", i, argc, argv, value, missing)) {
            long long jobs = 0;
            // The range is checked on the long long, so the conversion to int below cannot lose
            // anything.
            if (missing || !parseInteger(value, jobs) || jobs < 1 || jobs > kMaxJobs)
                return report(kExitUsage, "render: --jobs needs a number from 1 to " + std::to_string(kMaxJobs));
            settings.jobs = (int)jobs;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return report(kExitUsage, "render: unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (!settings.outDir.empty()) {
        // The plug-in and at least one input are needed; in this mode everything after the plug-in
        // is an input.
        if (positional.size() < 2)
            return report(kExitUsage, kUsage);
        return renderBatch(positional[0], settings, std::vector<std::string>(positional.begin() + 1, positional.end()));
    }
    if (positional.size() != 3)
        return report(kExitUsage, kUsage);
    // 0 stands for "not given", since the parser accepts nothing below 1.
    if (settings.jobs > 0)
        return report(kExitUsage, "render: --jobs goes with --out-dir");
    interrupted = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::string error;
    // The only render in the process, so it uses slot 0 and may draw its own bar.
    const bool ok = renderFile(positional[0], settings, positional[1], positional[2], 0, true, error);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (!ok)
        return report(interrupted ? 130 : kExitFailure, error);
    return kExitOk;
}

} // namespace fxhost
