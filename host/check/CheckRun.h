// What one check has at hand inside its process: the options, its own seed,
// the plug-in's library, instances driven with every call written to the
// journal first, guarded audio blocks, the host's window for editors, and
// the findings it reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mail.h"
#include "host/hostile/Guarded.h"
#include "host/loader/PluginHost.h"

namespace check {

struct CheckOptions {
    std::string plugin;
    int level = 3;
    uint32_t seed = 1;
    bool editor = false;
    double timeout = 120.0;
    std::vector<std::string> only;
    std::string report;
};

// Audio in plug-in order: one vector per channel.
typedef std::vector<std::vector<float>> Audio;

class CheckRun;

// One plug-in instance, each call journaled before it is made.
class Instance {
public:
    explicit Instance(CheckRun& run, host::HostState state);
    ~Instance();
    bool created() { return plugin_.effect() != nullptr; }
    host::HostedPlugin& plugin() { return plugin_; }
    const AEffect& effect() { return *plugin_.effect(); }
    int inputs() { return effect().numInputs; }
    int outputs() { return effect().numOutputs; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index);
    void setProgram(VstInt32 program); // as hosts do, between begin and end
    // Suspends, sets the rate and the block size and resumes.
    void restart(float rate, VstInt32 blockSize);
    void close();

    enum class Call { kReplacing, kAccumulating };
    // One block through the call (outputs cleared first for the accumulating
    // one unless `outputFill` says otherwise); false when it wrote past its frames.
    bool process(hostile::Block& block, VstInt32 frames, Call call);
    // `input` (one vector per input; shorter ones are silence) in blocks whose
    // sizes `blockSize(n)` gives for block n; false with `where` set when a
    // block wrote past its frames.
    bool render(const Audio& input, size_t frames, const std::function<VstInt32(int)>& blockSize, Audio& output,
                hostile::Layout layout = hostile::Layout::kSeparate, Call call = Call::kReplacing);
    // The call a host makes: replacing where the flag says so.
    Call hostCall();

private:
    CheckRun& run_;
    host::HostedPlugin plugin_;
};

class CheckRun {
public:
    CheckRun(const CheckOptions& options, uint32_t seed, Mail& mail);
    ~CheckRun();

    const CheckOptions& options() const { return options_; }
    uint32_t seed() const { return seed_; }
    Mail& mail() { return mail_; }
    // False (with a fatal finding) when the library does not load.
    bool load();
    host::PluginLibrary& library() { return library_; }
    // A created instance (not yet opened) with the host answering as a stereo track; null with a fatal finding.
    std::unique_ptr<Instance> instance(host::HostState state = stereoTrack());
    // Created, opened, at 44.1 kHz with blocks of `blockSize` and resumed.
    std::unique_ptr<Instance> running(VstInt32 blockSize = 512, host::HostState state = stereoTrack());
    static host::HostState stereoTrack();

    template <class... Arguments>
    void call(const char* format, Arguments... arguments)
    {
        char text[kJournalEntryBytes];
        std::snprintf(text, sizeof text, format, arguments...);
        mail_.record(text);
    }
    void note(const std::string& text) { mail_.add(Severity::kNote, text); }
    void warn(const std::string& text) { mail_.add(Severity::kWarn, text); }
    void fail(const std::string& text) { mail_.add(Severity::kFail, text); }
    void skip(const std::string& text) { mail_.add(Severity::kSkip, text); }

    // The host's top-level window for editors (made on first use, when --editor is given and a display is there).
    void* editorWindow();
    void pump();
    // Windows inside the host's window now (-1: cannot tell).
    int windowsInside();

private:
    const CheckOptions& options_;
    uint32_t seed_;
    Mail& mail_;
    host::PluginLibrary library_;
    void* window_ = nullptr;
    bool windowTried_ = false;
};

// Helpers the checks share.
Audio noise(int channels, size_t frames, uint32_t seed, float level);
Audio silence(int channels, size_t frames);
// Largest absolute difference of two renders of the same shape (infinity when a sample is not finite in one only).
double difference(const Audio& a, const Audio& b);
double peak(const Audio& audio);
// "output C frame F is X" for the first sample that is not finite, or "".
std::string firstNotFinite(const Audio& audio);
std::string format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
// A text from the plug-in, for a finding: printable and cut.
std::string shown(const std::string& text);

struct CheckInfo {
    const char* name;
    int level;        // the lowest --level that runs it
    bool editorOnly;  // runs only with --editor, at any level
    const char* what; // what it asserts
    const char* why;  // why a host cares
    void (*run)(CheckRun& run);
};

const std::vector<CheckInfo>& checks();

// The checks of each kind (one file each).
void identityCheck(CheckRun& run);
void textsCheck(CheckRun& run);
void editorCheck(CheckRun& run);
void beforeOpenCheck(CheckRun& run);
void sampleRatesCheck(CheckRun& run);
void blockSizesCheck(CheckRun& run);
void bufferLayoutsCheck(CheckRun& run);
void silenceCheck(CheckRun& run);
void denormalsCheck(CheckRun& run);
void noiseCheck(CheckRun& run);
void instancesCheck(CheckRun& run);
void blockIndependenceCheck(CheckRun& run);
void processCallsCheck(CheckRun& run);
void parametersCheck(CheckRun& run);
void programsCheck(CheckRun& run);
void presetsCheck(CheckRun& run);
void chunksCheck(CheckRun& run);
void hostileCheck(CheckRun& run);
void threadsCheck(CheckRun& run);

} // namespace check
