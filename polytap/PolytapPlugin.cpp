/*
 * Connects a VST 2 host to the delay network, the step modulators and the editor. A parameter
 * change is decoded, stored in the current program, applied to the live voice, route, mix or
 * modulator, and passed to the editor; choosing a program replays its stored values through the
 * same path. Audio blocks are cut into chunks, and each chunk runs the modulators and then the
 * network. Clearing and resuming the voices is only requested through atomic bits, which the next
 * block with frames carries out first.
 */
#include "PolytapPlugin.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "polytap/DebugOutput.h"
#include "polytap/voices/SyncNoteTable.h"
#include "shell/DisplayText.h"
#include "shell/kit/GUIEditor.h"

namespace {

using polytap::kFirstOutputParameter;
using polytap::kMaxChannels;
using polytap::kNumParams;
using polytap::kNumPrograms;
using polytap::kNumVoices;

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr VstInt32 kVoiceParameters = FilteredDelayVoice::kParameterCount;
constexpr VstInt32 kStepCount = 8;
constexpr VstInt32 kInitialDelay = 56000;
using shell::kTextRoom;
// The pair a track offers when the host's pin answers say nothing.
constexpr int kStereo = 2;

// Shared by every instance in the loaded library: the notice is written once.
std::atomic<bool> accumulatingNoticeWritten{false};

const char* const kCanDo[] = {"receiveVstTimeInfo", "1in1out", "1in2out", "2in1out", "2in2out", "2in4out",
                              "4in2out",            "4in4out", "4in8out", "8in4out", "8in8out"};

// Pins 0, 1, ... answered connected, up to the first one that is not. Hosts
// answer the query either per pin (connected for the channels a track has, not
// beyond) or connected for any index (so does a host that does not know it): a
// host that calls the pin past the plug-in's last one connected too says nothing
// about its track, and the plug-in then takes the stereo pair a track offers.
template <class Query>
int connectedPins(Query connected)
{
    if (connected(kMaxChannels))
        return kStereo;
    // With pins 0 and 1 connected and pin 2 not, the count is 2, even if pin 3 is connected again.
    // With pin 0 unconnected it is 0.
    int count = 0;
    while (count < kMaxChannels && connected(count))
        ++count;
    return count;
}

int channelCount(const VstSpeakerArrangement* arrangement)
{
    return arrangement ? arrangement->numChannels : 0;
}

// Replaces `mine` by a copy of the host's arrangement, or by an empty user
// arrangement of kMaxChannels when the host's has more. True when the host's
// was taken as it is; when no copy can be made the current one stays.
bool adoptArrangement(VstSpeakerArrangement** mine, const VstSpeakerArrangement* host)
{
    // Built apart from `mine`, so that a failed allocation leaves the current arrangement usable.
    VstSpeakerArrangement* copy = nullptr;
    bool taken = false;
    if (host->numChannels > kMaxChannels) {
        // A host arrangement of 24 channels gives one of 20, and `taken` stays false although
        // `mine` is replaced.
        if (AudioEffectX::allocateArrangement(&copy, kMaxChannels))
            copy->type = kSpeakerArrUserDefined;
    } else {
        taken = AudioEffectX::matchArrangement(&copy, host); // false for a negative count
    }
    if (!copy)
        return false;
    AudioEffectX::deallocateArrangement(mine);
    *mine = copy;
    return taken;
}

// Doubles beyond the float range become infinities instead of an undefined conversion.
float toFloat(double value)
{
    if (std::fabs(value) > (double)FLT_MAX && std::isfinite(value))
        return value > 0.0 ? INFINITY : -INFINITY;
    return (float)value;
}

} // namespace

// The order matters: programs are filled before setProgram reads them, the channel counts are set
// before askPins compares pins with them, and the editor exists before program 0 is replayed so
// that it receives each value.
PolytapPlugin::PolytapPlugin(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams)
{
    for (int p = 0; p < kNumPrograms; ++p) {
        const polytap::BuiltInProgram& stored = polytap::kBuiltInPrograms[p];
        shell::copyText(programs[p].name, stored.name, sizeof stored.name - 1);
        for (int n = 0; n < kNumParams; ++n)
            programs[p].values[n].store(stored.values[n], kRelaxed);
    }

    const int inputs = connectedPins([this](int pin) { return isInputConnected(pin); });
    const int outputs = connectedPins([this](int pin) { return isOutputConnected(pin); });
    // These counts bound the host's pointer arrays. A later speaker arrangement changes only the
    // network's counts, so HostBlock carries these along.
    setNumInputs(inputs);
    setNumOutputs(outputs);
    if (allocateArrangement(&inputArrangement, inputs))
        inputArrangement->type = kSpeakerArrUserDefined;
    if (allocateArrangement(&outputArrangement, outputs))
        outputArrangement->type = kSpeakerArrUserDefined;
    network.setChannelCounts(inputs, outputs);

    canProcessReplacing();
    setUniqueID(fourCharCode('p', 'y', 't', 'p'));
    setHostNames("Polytap", "VANDREL", "Polytap");
    askPins();
    // A VST 2 host answers 1 for yes, -1 for no and 0 for don't know; only a clear no keeps
    // processReplacing from asking for the time.
    hostSendsTimeInfo = canHostDo("sendVstTimeInfo") >= 0;

    for (int v = 0; v < kNumVoices; ++v) {
        FilteredDelayVoice& voice = network.voice(v);
        // The size is frozen on the next line, and only later does setProgram(0) bring the stored
        // delays, so this value has to be set first.
        voice.setDelay(kInitialDelay);
        voice.freezeSize(); // modulators may set delays on the audio thread: never reallocate after this
        voice.setWritePosition(0);
    }
    for (StepModulator& modulator : modulators) {
        modulator.setTarget(this);
        modulator.setStepCount(kStepCount);
        modulator.reset();
    }

    gui = polytap::createEditor(*this);
    setEditor(gui);
    // Voices, routes, every parameter and the editor start as program 0 sounds, so a
    // host that saves the session before choosing a program restores that sound.
    setProgram(0);
}

PolytapPlugin::~PolytapPlugin()
{
    dumpPrograms();
    // The editor goes first, while everything it may look at still exists.
    setEditor(nullptr);
    delete gui;
    gui = nullptr;
    deallocateArrangement(&inputArrangement);
    deallocateArrangement(&outputArrangement);
}

void PolytapPlugin::askPins()
{
    // The loop covers the full arrays: entries past the descriptor's counts become false without
    // asking the host. The flags are atomic because processReplacing reads them for each block.
    for (int i = 0; i < kMaxChannels; ++i) {
        inputConnected[i].store(i < cEffect.numInputs && isInputConnected(i), kRelaxed);
        outputConnected[i].store(i < cEffect.numOutputs && isOutputConnected(i), kRelaxed);
    }
}

void PolytapPlugin::notifyEditor(VstInt32 number, float value)
{
    if (gui)
        gui->setParameter(number, value);
}

void PolytapPlugin::setParameter(VstInt32 number, float value)
{
    // decode splits the number: 45 is 24 past the first voice parameter, and with 7 fields per
    // voice that is voice index 3, field 3.
    const polytap::Parameter parameter = polytap::decode(number);
    // The current program follows each change, so choosing it again later brings the edits back.
    // Numbers outside 0 ... 240 would index past the array.
    if (parameter.kind != polytap::Parameter::kNone)
        programs[currentProgram.load(kRelaxed)].values[number].store(value, kRelaxed);
    switch (parameter.kind) {
    case polytap::Parameter::kInputRoute:
        network.setInputChoice(parameter.unit, value);
        break;
    case polytap::Parameter::kOutputRoute:
        network.setOutputChoice(parameter.unit, value);
        break;
    case polytap::Parameter::kMix:
        network.setMix(value);
        break;
    case polytap::Parameter::kVoice:
        network.voice(parameter.unit).setParameter(parameter.field, value);
        break;
    case polytap::Parameter::kModulator:
        modulators[parameter.unit].setParameter(parameter.field, value);
        break;
    case polytap::Parameter::kNone:
        break;
    }
    notifyEditor(number, value);
}

float PolytapPlugin::getParameter(VstInt32 number)
{
    // Answers from the live objects, not from the stored program. A route gives the choice as it
    // was set, not its place number.
    const polytap::Parameter parameter = polytap::decode(number);
    switch (parameter.kind) {
    case polytap::Parameter::kInputRoute:
        return network.inputChoice(parameter.unit);
    case polytap::Parameter::kOutputRoute:
        return network.outputChoice(parameter.unit);
    case polytap::Parameter::kMix:
        return network.mix();
    case polytap::Parameter::kVoice:
        return network.voice(parameter.unit).getParameter(parameter.field);
    case polytap::Parameter::kModulator:
        return modulators[parameter.unit].getParameter(parameter.field);
    case polytap::Parameter::kNone:
        break;
    }
    return 0.0f;
}

void PolytapPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    (void)inputs; (void)outputs; (void)sampleFrames;
    // exchange returns the earlier value, so only the first call among all instances gets false
    // and writes. The outputs are left untouched.
    if (!accumulatingNoticeWritten.exchange(true))
        std::fputs("Polytap: this version works only with the replacing process call (processReplacing).\n"
                   "Polytap: if you need the accumulating process call, please ask for it.\n",
                   stderr);
}

void PolytapPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    if (sampleFrames <= 0)
        return;
    takeVoiceRequests();
    // The descriptor's counts come from the constructor: never more than kMaxChannels.
    const int inputChannels = cEffect.numInputs;
    const int outputChannels = cEffect.numOutputs;
    if (!network.ready()) {
        for (int o = 0; o < outputChannels; ++o)
            if (outputs[o])
                std::memset(outputs[o], 0, (size_t)sampleFrames * sizeof(float));
        return;
    }

    double tempo = 0.0;
    float samplesPerBeat = 1.0f;
    bool automationWriting = false;
    if (const VstTimeInfo* info = hostSendsTimeInfo ? getTimeInfo(kVstTempoValid | kVstAutomationWriting) : nullptr) {
        tempo = info->tempo;
        // At 44100 Hz and 120 beats per minute this is 44100 x 0.5 = 22050 samples per beat.
        samplesPerBeat = toFloat(getSampleRate() * (60.0 / tempo));
        automationWriting = (info->flags & kVstAutomationWriting) != 0;
    }

    // Own pointer arrays, moved forward for each chunk, so the host's arrays are never altered.
    // HostBlock keeps their addresses; refilling them is all a new chunk needs.
    float* pieceInputs[kMaxChannels] = {};
    float* pieceOutputs[kMaxChannels] = {};
    polytap::HostBlock host;
    host.inputs = pieceInputs;
    host.outputs = pieceOutputs;
    host.inputChannels = inputChannels;
    host.outputChannels = outputChannels;
    for (int i = 0; i < inputChannels; ++i)
        host.inputConnected[i] = inputConnected[i].load(kRelaxed);
    for (int o = 0; o < outputChannels; ++o)
        host.outputConnected[o] = outputConnected[o].load(kRelaxed);

    // Longer blocks than the buffers hold run as several blocks of one time.
    for (VstInt32 done = 0; done < sampleFrames;) {
        // 100000 frames run as 44100, 44100 and 11800.
        const VstInt32 frames =
            sampleFrames - done < polytap::kMaxFrames ? sampleFrames - done : polytap::kMaxFrames;
        // A null channel must stay null: with an offset added it would look valid to the network,
        // which tests for null.
        for (int i = 0; i < inputChannels; ++i)
            pieceInputs[i] = inputs[i] ? inputs[i] + done : nullptr;
        for (int o = 0; o < outputChannels; ++o)
            pieceOutputs[o] = outputs[o] ? outputs[o] + done : nullptr;
        // Modulators run first, so anything they set already applies to this chunk's voices. They
        // get one tick per chunk, with its length, not one per sample.
        for (StepModulator& modulator : modulators)
            modulator.tick(frames, tempo, automationWriting);
        network.process(host, frames, samplesPerBeat);
        done += frames;
    }
}

void PolytapPlugin::setProgram(VstInt32 program)
{
    if (program < 0 || program >= kNumPrograms)
        return;
    curProgram = program;
    // Must come before the loop: setParameter writes into the current program, so with the old
    // index still there the new values would overwrite the old program. Now each value is written
    // back to its own slot.
    currentProgram.store(program, kRelaxed);
    for (VstInt32 n = 0; n < kNumParams; ++n)
        setParameter(n, programs[program].values[n].load(kRelaxed));
}

void PolytapPlugin::setProgramName(char* name)
{
    PolytapProgram& program = programs[currentProgram.load(kRelaxed)];
    shell::copyText(program.name, name, sizeof program.name - 1);
}

void PolytapPlugin::getProgramName(char* name)
{
    shell::programName(programs, currentProgram.load(kRelaxed), name);
}

bool PolytapPlugin::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    (void)category;
    return shell::programName(programs, index, text);
}

// The names as hosts show them and sessions match automation by, the two
// different numberings ("#2: Delay", "Auto #2 Speed") included.
void PolytapPlugin::getParameterName(VstInt32 number, char* text)
{
    // Indexed by field number, so the order must match the parameter numbering of the voice and,
    // below, of the modulator.
    static const char* const kVoiceNames[kVoiceParameters] = {"Delay",       "Volume", "Feedback", "Sync",
                                                              "Filter Type", "Cutoff", "Resonance"};
    static const char* const kModulatorNames[Modulator::kFirstStep] = {"Type", "Index", "Speed", "Min",
                                                                       "Max",  "Sync",  "Power"};
    const polytap::Parameter parameter = polytap::decode(number);
    const int unit = parameter.unit + 1;
    switch (parameter.kind) {
    case polytap::Parameter::kInputRoute:
        std::snprintf(text, kTextRoom, "#%d Input Channel", unit);
        break;
    case polytap::Parameter::kOutputRoute:
        std::snprintf(text, kTextRoom, "#%d Output Channel", unit);
        break;
    case polytap::Parameter::kMix:
        std::snprintf(text, kTextRoom, "Wet/Dry Mix Volume");
        break;
    case polytap::Parameter::kVoice:
        std::snprintf(text, kTextRoom, "#%d: %s", unit, kVoiceNames[parameter.field]);
        break;
    case polytap::Parameter::kModulator:
        if (parameter.field < Modulator::kFirstStep) // the step values have no names
            std::snprintf(text, kTextRoom, "Auto #%d %s", unit, kModulatorNames[parameter.field]);
        break;
    case polytap::Parameter::kNone:
        break;
    }
}

void PolytapPlugin::getParameterLabel(VstInt32 number, char* text)
{
    const polytap::Parameter parameter = polytap::decode(number);
    // Returns without touching the text for everything but a voice's delay, volume, feedback and
    // sync; the last three get an empty label.
    if (parameter.kind != polytap::Parameter::kVoice || parameter.field > DelayVoice::kSync)
        return;
    const FilteredDelayVoice& voice = network.voice(parameter.unit);
    if (parameter.field == DelayVoice::kDelay)
        shell::copyText(text, voice.getSync() ? "Tempo" : "Samples", kTextRoom - 1);
    else
        text[0] = 0;
}

void PolytapPlugin::getParameterDisplay(VstInt32 number, char* text)
{
    const polytap::Parameter parameter = polytap::decode(number);
    switch (parameter.kind) {
    case polytap::Parameter::kInputRoute:
        // Shows the place number, not the stored choice: with 2 inputs, 2 outputs and 4 buses
        // there are 8 input places, and a choice of 0.5 shows 4.
        long2string(network.inputRoute(parameter.unit), text);
        break;
    case polytap::Parameter::kOutputRoute:
        long2string(network.outputRoute(parameter.unit), text);
        break;
    case polytap::Parameter::kMix:
        float2string(network.mix(), text);
        break;
    case polytap::Parameter::kVoice:
        polytap::voiceDisplay(network.voice(parameter.unit), parameter.field, text);
        break;
    case polytap::Parameter::kModulator:
        modulatorDisplay(modulators[parameter.unit], parameter.field, text);
        break;
    case polytap::Parameter::kNone:
        break;
    }
}

void PolytapPlugin::modulatorDisplay(const Modulator& modulator, VstInt32 field, char* text)
{
    const char* shown = nullptr;
    switch (field) {
    case Modulator::kIndex:
        // Shows the name of the parameter at the target index. If that is a step value or no
        // parameter, getParameterName writes nothing and the text stays as it was.
        getParameterName(modulator.getTargetIndex(), text);
        break;
    case Modulator::kSpeed:
        shown = SyncNoteTable::noteName(SyncNoteTable::entryFor(modulator.getSpeed()));
        break;
    case Modulator::kMin:
        float2string(modulator.getMinimum(), text);
        break;
    case Modulator::kMax:
        float2string(modulator.getMaximum(), text);
        break;
    case Modulator::kSync:
        shown = modulator.getSync() ? "Yes" : "No";
        break;
    case Modulator::kPower:
        shown = modulator.getPower() ? "On" : "Off";
        break;
    default: // the type and the step values show nothing
        break;
    }
    if (shown)
        shell::copyText(text, shown, kTextRoom - 1);
}

void PolytapPlugin::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    for (int v = 0; v < kNumVoices; ++v)
        network.voice(v).setSampleRate(rate);
    for (StepModulator& modulator : modulators)
        modulator.reset();
}

// The voices' lines and filters belong to the audio thread: it empties and
// resumes them at the start of its next block.
void PolytapPlugin::suspend()
{
    voiceRequests.fetch_or(kClearVoices);
}

void PolytapPlugin::resume()
{
    askPins();
    for (StepModulator& modulator : modulators)
        modulator.reset();
    voiceRequests.fetch_or(kResumeVoices);
}

void PolytapPlugin::takeVoiceRequests()
{
    // A plain load is enough to leave early and spares the exchange. A request missed here by a
    // moment is still set at the next block.
    if (voiceRequests.load(kRelaxed) == 0)
        return;
    // Takes all bits and empties the word in one step: a request made just after it stays for the
    // next block.
    const int requests = voiceRequests.exchange(0);
    for (int v = 0; v < kNumVoices; ++v) {
        // Clear goes before resume, so a suspend followed by a resume between two blocks leaves
        // the voices emptied, then resumed.
        if (requests & kClearVoices)
            network.voice(v).clear();
        if (requests & kResumeVoices)
            network.voice(v).resume();
    }
}

VstInt32 PolytapPlugin::canDo(char* text)
{
    if (!text)
        return 0;
    for (const char* known : kCanDo)
        if (std::strcmp(text, known) == 0)
            return 1;
    // In VST 2 this means don't know, not a firm no, which would be -1.
    return 0;
}

bool PolytapPlugin::setSpeakerArrangement(VstSpeakerArrangement* pluginInput, VstSpeakerArrangement* pluginOutput)
{
    if (!pluginInput || !pluginOutput)
        return false;
    // Both sides are adopted before the results are combined: joining the calls with && would skip
    // the output whenever the input is refused.
    const bool inputTaken = adoptArrangement(&inputArrangement, pluginInput);
    const bool outputTaken = adoptArrangement(&outputArrangement, pluginOutput);
    // New routes from the stored choices; the programs keep what they hold.
    network.setChannelCounts(channelCount(inputArrangement), channelCount(outputArrangement));
    askPins();
    for (int v = 0; v < kNumVoices; ++v) {
        // The choices are unchanged, but the same value can now mean another place: 0.5 of 8 input
        // places is 4, of 12 it is 6.
        notifyEditor(v, network.inputChoice(v));
        notifyEditor(kFirstOutputParameter + v, network.outputChoice(v));
    }
    const bool taken = inputTaken && outputTaken;
    if (taken)
        notifyEditor(polytap::kRoutingPlacesChanged, 0.0f);
    return taken;
}

bool PolytapPlugin::getSpeakerArrangement(VstSpeakerArrangement** pluginInput, VstSpeakerArrangement** pluginOutput)
{
    // The host gets pointers to the plug-in's own arrangements. They stay owned here, and the next
    // setSpeakerArrangement may free them.
    if (pluginInput)
        *pluginInput = inputArrangement;
    if (pluginOutput)
        *pluginOutput = outputArrangement;
    return true;
}

void PolytapPlugin::dumpPrograms() const
{
    char message[1024];
    for (const PolytapProgram& program : programs) {
        std::snprintf(message, sizeof message, "Name: %s\n", program.name);
        polytap::writeDebugOutput(message);
        polytap::writeDebugOutput("static const float value[] = {");
        for (const std::atomic<float>& value : program.values) {
            // %f gives six decimals, so 1/3 becomes 0.333333; DelayNetwork::route allows for that
            // rounding.
            std::snprintf(message, sizeof message, " %f,", (double)value.load(kRelaxed));
            polytap::writeDebugOutput(message);
        }
        // Each value above ends in a comma, so the extra 0 closes the list; it is not a parameter
        // value.
        polytap::writeDebugOutput(" 0 };\n\n");
    }
}
