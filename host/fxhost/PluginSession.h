// One plug-in driven as a host drives it: loaded through its entry function,
// set up (rate, block size, program, parameters), resumed, fed blocks, stopped.
// Shared by the fxhost subcommands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/loader/PluginHost.h"

namespace fxhost {

constexpr int kMaxBlockSize = 65536;
// Far beyond any real plug-in; a descriptor claiming more is refused, so no loop over
// its programs or parameters can run for hours or exhaust memory.
constexpr int kMaxPrograms = 65536;
constexpr int kMaxParameters = 65536;

// Settings that render, bench and editor take from the command line.
struct SessionOptions {
    long long program = -1;            // -1: the plug-in's own start program (or the one named)
    std::string programName;           // a program chosen by its name
    std::string preset;                // .fxp / .fxb file to load (a bank before the program, a program after it)
    // "NAME_OR_INDEX=VALUE", applied in order after the program: a normalised value (0 to 1),
    // else a text in the plug-in's own terms
    std::vector<std::string> settings;
    double sampleRate = 0.0;           // 0: the caller's default
    long long blockSize = 512;
    double tempo = 120.0;
    // Pins the host reports connected: a stereo track's unless --pins says otherwise
    // (-1: every pin index answered connected, as some hosts answer).
    int connectedInputs = 2;
    int connectedOutputs = 2;
};

// Takes argv[index] when it is one of --program, --preset, --set, --rate, --block, --tempo, --pins (with
// another prefix than "--" for a second plug-in's options, e.g. "--vs-program").
// Returns false when the argument is none of them; `error` is set when it is one with a bad value.
bool parseSessionOption(int& index, int argc, char** argv, SessionOptions& options, std::string& error,
                        const std::string& prefix = "--");

// Channel buffers as the processing calls take them, each channel 64-byte aligned.
class ChannelBuffers {
public:
    void allocate(int channels, int frames);
    float** pointers() { return pointers_.data(); }
    float* channel(int c) { return pointers_[(size_t)c]; }
    int channels() const { return channels_; }
    void clear(int frames);

private:
    std::vector<float> storage_;
    std::vector<float*> pointers_;
    int channels_ = 0;
};

// Which file channel feeds plug-in input `input` (-1: silence). A mono file feeds
// both inputs of a stereo pair; inputs beyond the file's channels stay silent.
int sourceChannel(int input, int fileChannels);

class PluginSession {
public:
    PluginSession();
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    // Loads the library, creates the plug-in and opens it; checks that its pins make sense.
    // The pin answers of the options hold from creation on (plug-ins may size themselves by them).
    bool open(const std::string& path, const SessionOptions& options, std::string& error);
    bool open(const std::string& path, std::string& error) { return open(path, SessionOptions(), error); }
    // Sample rate, block size, preset, program and parameters, in that order (before start).
    // A preset that does not fit is refused before the plug-in is told anything.
    bool configure(const SessionOptions& options, double sampleRate, std::string& error);
    void start(); // resume and start processing
    void stop();

    host::HostedPlugin& plugin() { return *plugin_; }
    const host::PluginLibrary& library() const { return library_; }
    AEffect* effect() { return plugin_->effect(); }
    // The descriptor's counts when it was opened (a plug-in may change them later).
    int inputs() const { return inputs_; }
    int outputs() const { return outputs_; }
    int programCount() const { return programs_; }
    int parameterCount() const { return parameters_; }
    int blockSize() const { return blockSize_; }
    double sampleRate() const { return sampleRate_; }

    // False with a reason when the plug-in lacks the processing call this run needs.
    bool canProcess(bool accumulate, std::string& error);
    // One block: the replacing call, or cleared outputs and the accumulating call
    // (forced, or because the plug-in cannot replace).
    void process(float** inputs, float** outputs, int frames, bool accumulate);

    // The parameter a command-line key names: a parameter name (trimmed, any case), else an index.
    bool findParameter(const std::string& key, int& index, std::string& error);
    // Program names without disturbing the plug-in where it names them by index;
    // otherwise each program is selected in turn and the current one restored.
    std::vector<std::string> programNames();
    // The settings configure applied, each as "INDEX=VALUE" with the normalised value it chose.
    const std::vector<std::string>& settingsAsValues() const { return settingsAsValues_; }

private:
    bool applySetting(const std::string& setting, std::string& error);
    bool selectProgramNamed(const std::string& name, std::string& error);

    host::PluginLibrary library_;
    std::unique_ptr<host::HostedPlugin> plugin_;
    std::string path_;
    int inputs_ = 0;
    int outputs_ = 0;
    int programs_ = 0;
    int parameters_ = 0;
    int blockSize_ = 512;
    double sampleRate_ = 44100.0;
    bool running_ = false;
    std::vector<std::string> settingsAsValues_;
};

} // namespace fxhost
