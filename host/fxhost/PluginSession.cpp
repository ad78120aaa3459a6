/*
 * Turns command-line text into a configured plug-in and feeds it blocks. parseSessionOption fills
 * a SessionOptions, open loads the library and creates the plug-in, and configure sends rate,
 * block size, preset, program and settings, so it needs a successful open first. open also copies
 * the descriptor's counts into the session, and later range checks, loops and buffer clearing use
 * those copies, which stay the same if the plug-in changes its descriptor. start and stop bracket
 * the calls to process, and canProcess tells beforehand whether the call that process will choose
 * exists.
 */
#include "PluginSession.h"

#include <cstring>

#include "CommandLine.h"
#include "CrashReport.h"
#include "ParameterText.h"
#include "PresetFile.h"

namespace fxhost {

// The result says only that the option was recognised, so a caller must also look at `error`. It
// is written on failure and not cleared on success, so it has to be empty on entry. When it is
// set, `options` may already hold the rejected number and must not be used.
bool parseSessionOption(int& index, int argc, char** argv, SessionOptions& options, std::string& error,
                        const std::string& prefix)
{
    std::string value;
    bool missing = false;
    std::string name;
    // Leaves the full option name in `name`, so the messages below quote the option with its
    // prefix: "--vs-" and "program" give "--vs-program".
    auto is = [&](const char* option) {
        name = prefix + option;
        return optionValue(name.c_str(), index, argc, argv, value, missing);
    };
    auto needValue = [&]() {
        if (missing)
            error = name + " needs a value";
        return !missing;
    };
    if (is("program")) {
        if (!needValue())
            return true;
        // A number is tried before a name, so a program whose name is itself an integer can't be
        // chosen by name here. Each form cancels the other, and the last option wins: "--program 3
        // --program Lead" ends with program -1 and the name "Lead".
        if (parseInteger(value, options.program)) {
            if (options.program < 0)
                error = name + " needs a program number (0, 1, ...) or name, not '" + value + "'";
            options.programName.clear();
        } else if (trim(value).empty()) {
            error = name + " needs a program number (0, 1, ...) or name";
        } else {
            options.program = -1;
            options.programName = trim(value);
        }
        return true;
    }
    if (is("preset")) {
        if (needValue())
            options.preset = value;
        return true;
    }
    if (is("set")) {
        if (needValue()) {
            // Only the '=' can be checked now; the key and the text need the loaded plug-in and
            // are resolved in applySetting. Repeated options add up in order, so the last value
            // for a parameter is the one that stays.
            if (value.find('=') == std::string::npos)
                error = name + " needs NAME_OR_INDEX=VALUE, not '" + value + "'";
            else
                options.settings.push_back(value);
        }
        return true;
    }
    if (is("rate")) {
        if (needValue() && (!parseNumber(value, options.sampleRate) || options.sampleRate < 1.0 ||
                            options.sampleRate > 1e7))
            error = name + " needs a sample rate in Hz, not '" + value + "'";
        return true;
    }
    if (is("block")) {
        if (needValue() &&
            (!parseInteger(value, options.blockSize) || options.blockSize < 1 || options.blockSize > kMaxBlockSize))
            error = name + " needs a block size of 1 to " + std::to_string(kMaxBlockSize) + " frames, not '" +
                    value + "'";
        return true;
    }
    if (is("tempo")) {
        if (needValue() && (!parseNumber(value, options.tempo) || options.tempo <= 0.0 || options.tempo > 10000.0))
            error = name + " needs a tempo in beats per minute, not '" + value + "'";
        return true;
    }
    if (is("pins")) {
        if (value == "all") {
            options.connectedInputs = options.connectedOutputs = -1;
            return true;
        }
        // Parsed in 64 bits and compared with kMostPins before narrowing to int, so a huge number
        // is reported and does not wrap into range. "2,1" gives 2 inputs and 1 output.
        long long in = 0, out = 0;
        const size_t comma = value.find(',');
        if (needValue() && (comma == std::string::npos || !parseInteger(value.substr(0, comma), in) ||
                            !parseInteger(value.substr(comma + 1), out) || in < 0 || out < 0 || in > host::kMostPins ||
                            out > host::kMostPins))
            error = name + " needs IN,OUT (the input and output pins reported connected) or all, not '" + value + "'";
        options.connectedInputs = (int)in;
        options.connectedOutputs = (int)out;
        return true;
    }
    return false;
}

// All channels share one block of storage, each starting a whole number of 16-float groups after
// the one before. 500 frames round up to a stride of 512, so two channels take 1024 floats plus 16
// spare ones for aligning the start. The pointers lead into storage_ and hold until the next
// allocate.
void ChannelBuffers::allocate(int channels, int frames)
{
    constexpr size_t kAlign = 16; // floats: 64 bytes
    const size_t stride = ((size_t)frames + kAlign - 1) / kAlign * kAlign;
    // Keeps the requested count even when it is 0 and one channel is stored anyway, so clear then
    // touches nothing.
    channels_ = channels;
    storage_.assign(stride * (size_t)(channels > 0 ? channels : 1) + kAlign, 0.0f);
    float* base = storage_.data();
    // The vector promises only float alignment. The start moves up by at most 15 floats, which the
    // 16 spare ones cover.
    while (reinterpret_cast<uintptr_t>(base) % (kAlign * sizeof(float)) != 0)
        ++base;
    // Plug-ins without pins still get a valid array.
    pointers_.assign((size_t)(channels > 0 ? channels : 1), nullptr);
    for (size_t c = 0; c < pointers_.size(); ++c)
        pointers_[c] = base + c * stride;
}

// Zeroes the first `frames` samples of each channel, which must not be more than allocate was
// given.
void ChannelBuffers::clear(int frames)
{
    for (int c = 0; c < channels_; ++c)
        std::memset(pointers_[(size_t)c], 0, sizeof(float) * (size_t)frames);
}

// With a mono file, inputs 0 and 1 both get channel 0 and input 2 gets -1. With a stereo file,
// inputs 0 and 1 get their own channels and input 2 gets -1.
int sourceChannel(int input, int fileChannels)
{
    if (input < fileChannels)
        return input;
    if (fileChannels == 1 && input == 1)
        return 0;
    return -1;
}

PluginSession::PluginSession() : plugin_(new host::HostedPlugin()) {}

PluginSession::~PluginSession()
{
    // Sends the closing calls while the plug-in still exists; it does nothing if processing was
    // not started.
    stop();
    plugin_.reset(); // the plug-in goes before its library
}

// After a failure the session is of no further use: the plug-in may not exist, or its counts were
// refused. The counts are checked before the plug-in's own open call, so one with absurd counts is
// not opened.
bool PluginSession::open(const std::string& path, const SessionOptions& options, std::string& error)
{
    path_ = path;
    setCrashSubject(path);
    plugin_->state().connectedInputs = options.connectedInputs;
    plugin_->state().connectedOutputs = options.connectedOutputs;
    if (!library_.load(path)) {
        error = library_.error();
        return false;
    }
    if (!plugin_->create(library_)) {
        error = plugin_->error();
        return false;
    }
    AEffect* e = plugin_->effect();
    inputs_ = e->numInputs;
    outputs_ = e->numOutputs;
    programs_ = e->numPrograms;
    parameters_ = e->numParams;
    // A negative count is refused like one above its limit, because the counts later size buffers
    // and bound loops.
    const struct {
        int count, limit;
        const char* what;
    } counts[] = {{inputs_, host::kMostPins, "inputs"},
                  {outputs_, host::kMostPins, "outputs"},
                  {programs_, kMaxPrograms, "programs"},
                  {parameters_, kMaxParameters, "parameters"}};
    for (const auto& count : counts)
        if (count.count < 0 || count.count > count.limit) {
            error = path + ": the plug-in reports " + std::to_string(count.count) + " " + count.what +
                    " (fxhost takes 0 to " + std::to_string(count.limit) + ")";
            return false;
        }
    plugin_->open();
    return true;
}

// Later steps override earlier ones. A bank rewrites the programs and picks one, the program
// option then picks another, a single-program preset fills whichever is current, and the settings
// change single values on top. A false result after the preset check can leave the plug-in partly
// set up.
bool PluginSession::configure(const SessionOptions& options, double sampleRate, std::string& error)
{
    AEffect* e = plugin_->effect();
    Preset preset;
    if (!options.preset.empty() && !readPresetFor(options.preset, *e, preset, error))
        return false;
    // A rate from the options wins; their default of 0 falls back to the caller's rate.
    sampleRate_ = options.sampleRate > 0.0 ? options.sampleRate : sampleRate;
    blockSize_ = (int)options.blockSize;
    plugin_->state().tempo = options.tempo;
    plugin_->setSampleRate((float)sampleRate_);
    plugin_->setBlockSize(blockSize_);
    // applyPreset ends by selecting the bank's own current program, so this must come before the
    // program options or it would undo them.
    if (!options.preset.empty() && preset.isBank())
        applyPreset(*plugin_, preset);
    if (options.program >= 0) {
        // With 4 programs, 4 is refused and the message gives 0 to 3. A plug-in without programs
        // refuses every number, and the range is left out.
        if (options.program >= programs_) {
            error = "program " + std::to_string(options.program) + " out of range: the plug-in has " +
                    std::to_string(programs_) + (programs_ == 1 ? " program" : " programs");
            if (programs_ > 0)
                error += " (0 to " + std::to_string(programs_ - 1) + ")";
            return false;
        }
        plugin_->dispatch(effBeginSetProgram);
        plugin_->setProgram((VstInt32)options.program);
        plugin_->dispatch(effEndSetProgram);
    }
    if (!options.programName.empty() && !selectProgramNamed(options.programName, error))
        return false;
    // A program preset is written into the current program, so the choice of program has to be
    // settled by now.
    if (!options.preset.empty() && !preset.isBank())
        applyPreset(*plugin_, preset);
    settingsAsValues_.clear();
    for (const std::string& setting : options.settings)
        if (!applySetting(setting, error))
            return false;
    return true;
}

// Asks by index until one name is refused, then starts over by selecting each program. A plug-in
// with no programs gives an empty list and is not asked anything.
std::vector<std::string> PluginSession::programNames()
{
    std::vector<std::string> names;
    bool indexed = true;
    for (int p = 0; p < programs_ && indexed; ++p) {
        std::string name;
        indexed = plugin_->programNameIndexed(p, name);
        if (indexed)
            names.push_back(name);
    }
    if (indexed)
        return names;
    // Drops the names already gathered, since the second pass collects every one again.
    names.clear();
    const VstInt32 current = plugin_->program();
    for (int p = 0; p < programs_; ++p) {
        plugin_->setProgram(p);
        names.push_back(plugin_->programName());
    }
    // Goes back only to a program number that exists. If the plug-in reported one out of range,
    // the last program visited stays selected.
    if (current >= 0 && current < programs_)
        plugin_->setProgram(current);
    return names;
}

// Ignores case and the blanks around the plug-in's names, and needs exactly one match. `name` must
// already be trimmed, as parseSessionOption leaves it. With matches 1, 4 and 7 the message names
// the first two.
bool PluginSession::selectProgramNamed(const std::string& name, std::string& error)
{
    const std::vector<std::string> names = programNames();
    std::vector<int> matches;
    for (size_t p = 0; p < names.size(); ++p)
        if (equalsIgnoringCase(trim(names[p]), name))
            matches.push_back((int)p);
    if (matches.size() != 1) {
        error = matches.empty() ? "no program is named '" + name + "' (fxhost info PLUGIN --programs lists them)"
                                : "program name '" + name + "' is ambiguous (programs " +
                                      std::to_string(matches[0]) + " and " + std::to_string(matches[1]) +
                                      "): give its number";
        return false;
    }
    plugin_->dispatch(effBeginSetProgram);
    plugin_->setProgram(matches[0]);
    plugin_->dispatch(effEndSetProgram);
    return true;
}

// Splits at the first '=', so the value may contain another one but the key can't: "Mode=a=b"
// gives "Mode" and "a=b". The '=' must be there, which parseSessionOption has checked.
bool PluginSession::applySetting(const std::string& setting, std::string& error)
{
    const size_t equals = setting.find('=');
    const std::string key = trim(setting.substr(0, equals));
    const std::string text = trim(setting.substr(equals + 1));
    int index = 0;
    if (!findParameter(key, index, error))
        return false;
    double number = 0.0;
    float value = 0.0f;
    // A number from 0 to 1 is taken as the normalised value even if the plug-in shows its values
    // in other units. "Gain=0.5" sets 0.5 directly, while "Gain=6" is outside the range and goes
    // to valueForText as text.
    if (parseNumber(text, number) && number >= 0.0 && number <= 1.0) {
        value = (float)number;
        plugin_->setParameter(index, value);
    } else {
        if (!valueForText(*plugin_, index, text, value, error)) {
            error = "--set " + key + "=" + text + ": " + error;
            return false;
        }
        plugin_->setParameter(index, value);
        // Comes after setParameter because shownText is given only the index and so shows the
        // value the plug-in holds now.
        report(0, "--set " + key + "=" + text + ": " + "\"" + shownText(*plugin_, index) + "\"" + " at " + shortestText(value));
    }
    // Kept as index and normalised value, whatever name or text the setting used, so "Gain=6" on
    // parameter 3 may be kept as "3=0.5".
    settingsAsValues_.push_back(std::to_string(index) + "=" + shortestText(value));
    return true;
}

// Names are tried before indices, so a parameter called "2" is found by that name even if it isn't
// number 2. Two equal names are an error and don't fall through to the index.
bool PluginSession::findParameter(const std::string& key, int& index, std::string& error)
{
    const int count = parameters_;
    std::vector<int> matches;
    for (int i = 0; i < count; ++i)
        if (equalsIgnoringCase(trim(plugin_->parameterName(i)), key))
            matches.push_back(i);
    if (matches.size() == 1) {
        index = matches[0];
        return true;
    }
    if (matches.size() > 1) {
        error = "parameter name '" + key + "' is ambiguous (parameters";
        // Lists at most eight of the matches, followed by dots when there are more.
        for (size_t m = 0; m < matches.size() && m < 8; ++m)
            error += " " + std::to_string(matches[m]);
        error += matches.size() > 8 ? " ...): give its index" : "): give its index";
        return false;
    }
    long long number = 0;
    if (parseInteger(key, number)) {
        if (number >= 0 && number < count) {
            index = (int)number;
            return true;
        }
        error = "parameter index " + key + " out of range: the plug-in has " + std::to_string(count) + " parameters";
        return false;
    }
    error = "unknown parameter '" + key + "' (fxhost info lists the plug-in's parameters)";
    return false;
}

// A second call without a stop between sends nothing. stop makes the matching calls in reverse
// order.
void PluginSession::start()
{
    if (running_)
        return;
    plugin_->resume();
    plugin_->dispatch(effStartProcess);
    running_ = true;
}

void PluginSession::stop()
{
    if (!running_)
        return;
    plugin_->dispatch(effStopProcess);
    plugin_->suspend();
    running_ = false;
}

// Chooses the call the same way as the run will: the replacing call unless accumulation is forced
// or the plug-in does not offer it. Only that function pointer is checked, so a missing
// accumulating call does not matter to a plug-in that replaces.
bool PluginSession::canProcess(bool accumulate, std::string& error)
{
    AEffect* e = plugin_->effect();
    if (outputs_ == 0) {
        error = path_ + ": the plug-in has no outputs";
        return false;
    }
    const bool replacing = !accumulate && plugin_->canReplace();
    if (replacing ? !e->processReplacing : !e->process) {
        error = path_ + (replacing ? ": the plug-in offers the replacing call but has none"
                                   : ": the plug-in has no accumulating process call");
        return false;
    }
    return true;
}

void PluginSession::process(float** inputs, float** outputs, int frames, bool accumulate)
{
    // The outputs allocated are cleared, not what the descriptor may say by now.
    if (!accumulate) {
        plugin_->processBlock(inputs, outputs, frames, outputs_);
        return;
    }
    // The accumulating call adds to what the buffers hold, so the previous block would be mixed in
    // without this.
    for (int c = 0; c < outputs_; ++c)
        std::memset(outputs[c], 0, sizeof(float) * (size_t)frames);
    plugin_->processAccumulating(inputs, outputs, frames);
}

} // namespace fxhost
