/*
 * Drives a plug-in on behalf of one check and supplies the audio and text helpers that checks
 * share. CheckRun loads the library and hands out Instances; load has to succeed before an
 * instance is asked for. An Instance writes each call to the journal before making it, so the last
 * entry names the call under way if the process ends there. Findings go to the same Mail.
 * Instances keep a reference to their CheckRun and must be destroyed before it.
 */
#include "CheckRun.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>

#include "host/fxhost/CommandLine.h"
#include "platform/HostInput.h"
#include "platform/Window.h"

namespace check {

namespace {

constexpr const char* kWindowClass = "fxhostCheckWindow";
constexpr size_t kShownText = 60;

} // namespace

// The constructor can't return a failure, so it leaves a fatal finding and callers ask created().
// The descriptor is looked at only after create has succeeded.
Instance::Instance(CheckRun& run, host::HostState state) : run_(run), plugin_(std::move(state))
{
    run_.call("main(host callback): creating an instance");
    if (!plugin_.create(run_.library()))
        run_.mail().add(Severity::kFatal, plugin_.error());
    else if (!plugin_.effect()->dispatcher)
        run_.mail().add(Severity::kFatal, "the descriptor has no dispatcher");
}

Instance::~Instance()
{
    close();
}

void Instance::close()
{
    // With no descriptor, as after a failed create, there is nothing to close and nothing is
    // journaled. The destructor also comes through here.
    if (!plugin_.effect())
        return;
    run_.call("effClose");
    plugin_.close();
}

VstIntPtr Instance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // The pointer is journaled only as set or null. The casts give the variadic arguments exactly
    // the types the format names, whatever the width of VstIntPtr.
    run_.call("dispatch(opcode %d, index %d, value %lld, ptr %s, opt %g)", (int)opcode, (int)index, (long long)value,
              ptr ? "set" : "null", (double)opt);
    return plugin_.dispatch(opcode, index, value, ptr, opt);
}

void Instance::setParameter(VstInt32 index, float value)
{
    run_.call("setParameter(%d, %g)", (int)index, (double)value);
    plugin_.setParameter(index, value);
}

float Instance::getParameter(VstInt32 index)
{
    run_.call("getParameter(%d)", (int)index);
    return plugin_.getParameter(index);
}

void Instance::setProgram(VstInt32 program)
{
    dispatch(effBeginSetProgram);
    dispatch(effSetProgram, 0, program);
    dispatch(effEndSetProgram);
}

// The rate and block size change only while the plug-in is suspended. The host's own state is
// updated first, so it already holds the new values when the plug-in is told of them.
void Instance::restart(float rate, VstInt32 blockSize)
{
    dispatch(effMainsChanged, 0, 0);
    plugin_.state().sampleRate = rate;
    plugin_.state().blockSize = blockSize;
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
}

Instance::Call Instance::hostCall()
{
    // The flag alone is not enough: without a function pointer behind it the accumulating call is
    // chosen.
    return plugin_.canReplace() && effect().processReplacing ? Call::kReplacing : Call::kAccumulating;
}

// Leaves the outputs as the caller prepared them. This matters for the accumulating call, which
// adds to what is there; render therefore clears separate outputs before every block.
bool Instance::process(hostile::Block& block, VstInt32 frames, Call call)
{
    if (call == Call::kReplacing) {
        run_.call("processReplacing(%d frames)", (int)frames);
        plugin_.processReplacing(block.inputs(), block.outputs(), frames);
    } else {
        run_.call("process(%d frames), accumulating", (int)frames);
        plugin_.processAccumulating(block.inputs(), block.outputs(), frames);
    }
    return block.guardsIntact();
}

// Cuts the input into blocks and joins the results. With 1000 frames and a steady size of 512, the
// blocks are 512 and 488 frames. On a guard failure it stops at once, and output keeps zeros from
// the failing block on.
bool Instance::render(const Audio& input, size_t frames, const std::function<VstInt32(int)>& blockSize,
                      Audio& output, hostile::Layout layout, Call call)
{
    const int ins = inputs(), outs = outputs();
    output.assign((size_t)outs, std::vector<float>(frames, 0.0f));
    size_t done = 0;
    for (int n = 0; done < frames; ++n) {
        VstInt32 size = blockSize(n);
        // A size of zero or less would never advance done, and the loop would not end.
        if (size < 1)
            size = 1;
        if ((size_t)size > frames - done)
            size = (VstInt32)(frames - done);
        // A new block for each call puts the guards right around the size in use, even when sizes
        // vary.
        hostile::Block block(effect(), size, layout, 0.0f);
        for (int c = 0; c < ins; ++c) {
            float* to = block.inputs()[c];
            // Input channels that are missing or too short are filled with silence, so any input
            // shape can be passed.
            const std::vector<float>* from = (size_t)c < input.size() ? &input[(size_t)c] : nullptr;
            for (VstInt32 i = 0; i < size; ++i)
                to[i] = from && done + (size_t)i < from->size() ? (*from)[done + (size_t)i] : 0.0f;
        }
        // In place, the outputs are the inputs and keep what was copied in.
        if (layout == hostile::Layout::kSeparate)
            for (int c = 0; c < outs; ++c)
                std::memset(block.outputs()[c], 0, sizeof(float) * (size_t)size);
        if (!process(block, size, call)) {
            run_.fail(format("a block of %d frames at frame %zu wrote past its frames into the host's memory",
                             (int)size, done));
            return false;
        }
        for (int c = 0; c < outs; ++c)
            std::memcpy(&output[(size_t)c][done], block.outputs()[c], sizeof(float) * (size_t)size);
        done += (size_t)size;
    }
    return true;
}

CheckRun::CheckRun(const CheckOptions& options, uint32_t seed, Mail& mail) : options_(options), seed_(seed), mail_(mail)
{
}

CheckRun::~CheckRun()
{
    // The window goes before the class it was made from. Both exist only if window_ was set.
    if (window_) {
        platform::destroyWindow(static_cast<platform::WindowHandle>(window_));
        platform::unregisterWindowClass(kWindowClass, nullptr);
    }
}

bool CheckRun::load()
{
    call("loading %s", options_.plugin.c_str());
    if (library_.load(options_.plugin))
        return true;
    mail_.add(Severity::kFatal, library_.error());
    return false;
}

host::HostState CheckRun::stereoTrack()
{
    host::HostState state;
    state.connectedInputs = 2;
    state.connectedOutputs = 2;
    return state;
}

std::unique_ptr<Instance> CheckRun::instance(host::HostState state)
{
    std::unique_ptr<Instance> made(new Instance(*this, std::move(state)));
    // The fatal finding is already in the mail, so callers need only test for null and return.
    if (!made->created())
        made.reset();
    return made;
}

std::unique_ptr<Instance> CheckRun::running(VstInt32 blockSize, host::HostState state)
{
    std::unique_ptr<Instance> made = instance(std::move(state));
    if (!made)
        return made;
    // effOpen has to come before the rate and block size. restart ends by resuming, so the
    // instance is ready to process.
    made->dispatch(effOpen);
    made->restart(44100.0f, blockSize);
    return made;
}

void* CheckRun::editorWindow()
{
    if (windowTried_ || !options_.editor)
        return window_ ? platform::nativeWindow(static_cast<platform::WindowHandle>(window_)) : nullptr;
    // Set before the attempt, so a failure is not retried: later calls return null, and a success
    // returns the same window.
    windowTried_ = true;
    if (!platform::registerWindowClass(kWindowClass, platform::defaultProcedure, nullptr))
        return nullptr;
    platform::WindowHandle window =
        platform::createWindow(kWindowClass, nullptr, platform::WindowKind::kTopLevel, nullptr, 0, 0, 800, 600);
    if (!window) {
        // The destructor unregisters the class only when window_ is set, so this path has to do it
        // itself.
        platform::unregisterWindowClass(kWindowClass, nullptr);
        return nullptr;
    }
    platform::showWindow(window);
    window_ = window;
    return platform::nativeWindow(window);
}

void CheckRun::pump()
{
    if (window_)
        platform::dispatchThreadMessages();
}

int CheckRun::windowsInside()
{
    return window_ ? platform::childWindowCount(static_cast<platform::WindowHandle>(window_)) : -1;
}

// The same seed, shape and level give the same samples, which lets a check feed two instances
// alike. A negative channel count gives no channels.
Audio noise(int channels, size_t frames, uint32_t seed, float level)
{
    hostile::Random random(seed);
    Audio audio((size_t)(channels > 0 ? channels : 0), std::vector<float>(frames));
    for (auto& channel : audio)
        for (float& x : channel)
            x = level * random.signedUnit();
    return audio;
}

Audio silence(int channels, size_t frames)
{
    return Audio((size_t)(channels > 0 ? channels : 0), std::vector<float>(frames, 0.0f));
}

// Compares only the channels and frames both have, so a difference in shape goes unnoticed and two
// empty renders give 0. Samples that are both not finite count as equal, even NaN against
// infinity.
double difference(const Audio& a, const Audio& b)
{
    double worst = 0.0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i) {
            const float x = a[c][i], y = b[c][i];
            if (std::isfinite(x) != std::isfinite(y))
                return std::numeric_limits<double>::infinity();
            if (std::isfinite(x)) {
                const double d = std::fabs((double)x - (double)y);
                if (d > worst)
                    worst = d;
            }
        }
    return worst;
}

// Samples that are not finite are passed over, so a low peak doesn't prove the output finite;
// firstNotFinite answers that.
double peak(const Audio& audio)
{
    double most = 0.0;
    for (const auto& channel : audio)
        for (float x : channel)
            if (std::isfinite(x) && std::fabs(x) > most)
                most = std::fabs(x);
    return most;
}

// Searches channel by channel, so the first hit is in the lowest channel and not necessarily the
// earliest in time.
std::string firstNotFinite(const Audio& audio)
{
    for (size_t c = 0; c < audio.size(); ++c)
        for (size_t i = 0; i < audio[c].size(); ++i)
            if (!std::isfinite(audio[c][i]))
                return format("output %zu frame %zu is %g", c, i, (double)audio[c][i]);
    return "";
}

// Longer results are cut to 511 characters, since vsnprintf keeps room for the terminator.
std::string format(const char* text, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, text);
    std::vsnprintf(buffer, sizeof buffer, text, arguments);
    va_end(arguments);
    return buffer;
}

std::string shown(const std::string& text)
{
    // Made printable before it is cut, so the 60 characters are counted as they will appear; the
    // dots come on top.
    const std::string printable = fxhost::printable(text);
    return printable.size() > kShownText ? printable.substr(0, kShownText) + "..." : printable;
}

} // namespace check
