/*
 * Runs a VST 2 effect as an LV2 plug-in. The descriptor's plain functions forward to one Lv2Effect
 * per instance, which owns the effect and answers its host callbacks. Each run reads the host's
 * time position, turns moved control ports into program and parameter changes, and then processes
 * the audio in blocks no longer than the length the effect was told. Values last seen on the ports
 * are remembered, so that only a move of a port overrides what a restored state or the effect
 * itself has set. Edits made by the effect are left in atomic slots for another party to collect.
 */
#include "shell/lv2/Lv2Plugin.h"

#include <cmath>
#include <cstring>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

namespace shell::lv2 {

namespace {

// Set by pluginDescriptor() before the host can reach instantiate(), which has no other way to
// learn the entry function.
EntryFunction pluginEntry = nullptr;
std::string pluginUriText;

// Walks the null-terminated list and accepts a null list as an empty one. A null result means
// either that the feature is absent or that it carries no data.
const void* feature(const LV2_Feature* const* features, const char* uri)
{
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// The host's longest block, when its options say.
uint32_t maxBlockLength(const LV2_Feature* const* features, const LV2_URID_Map* map)
{
    const auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (!options || !map)
        return 0;
    // Keys and types are compared as mapped numbers, so without a map the options can't be read
    // and the length counts as unknown.
    const LV2_URID key = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    // The list ends at an option whose key and value are both zero. Type and size are checked
    // before the value is read as an int.
    for (const LV2_Options_Option* o = options; o->key || o->value; ++o)
        if (o->key == key && o->type == intType && o->size == sizeof(int32_t) && o->value) {
            const int32_t length = *static_cast<const int32_t*>(o->value);
            return length > 0 ? (uint32_t)length : 0;
        }
    return 0;
}

// A host's value for a normalised parameter: finite values only, inside 0 ... 1.
bool normalised(float value, float& result)
{
    // On false the result is left as it was. Otherwise the value is clamped, so 1.7 becomes 1 and
    // -0.2 becomes 0.
    if (!std::isfinite(value))
        return false;
    result = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    return true;
}

// Rounds a port's float to the nearest program. With 3 programs, 1.6 gives 2, while 2.5 is
// refused. A refused value leaves the result untouched, which restore() relies on.
bool programNumber(float value, VstInt32 programs, VstInt32& result)
{
    if (!std::isfinite(value) || value < -0.5f || value >= (float)programs - 0.5f)
        return false;
    result = (VstInt32)std::lround(value);
    return true;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    // A null result passes straight to the host as a failed instantiation.
    return Lv2Effect::create(pluginEntry, rate, features);
}

void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    static_cast<Lv2Effect*>(instance)->connect(port, data);
}

void activate(LV2_Handle instance) { static_cast<Lv2Effect*>(instance)->activate(); }
void run(LV2_Handle instance, uint32_t frames) { static_cast<Lv2Effect*>(instance)->run(frames); }
void deactivate(LV2_Handle instance) { static_cast<Lv2Effect*>(instance)->deactivate(); }
void cleanup(LV2_Handle instance) { delete static_cast<Lv2Effect*>(instance); }

LV2_State_Status saveState(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                           const LV2_Feature* const*)
{
    return static_cast<Lv2Effect*>(instance)->save(store, handle);
}

LV2_State_Status restoreState(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                              uint32_t, const LV2_Feature* const*)
{
    return static_cast<Lv2Effect*>(instance)->restore(retrieve, handle);
}

const void* extensionData(const char* uri)
{
    // Static, because the host keeps the pointer after the call returns.
    static const LV2_State_Interface state = {saveState, restoreState};
    return uri && std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

} // namespace

const LV2_Descriptor* pluginDescriptor(const char* uri, EntryFunction entry)
{
    pluginEntry = entry;
    // Stored before the descriptor is built, since the descriptor keeps a pointer into this
    // string. The text must therefore not change after the first call.
    pluginUriText = uri;
    static const LV2_Descriptor descriptor = {pluginUriText.c_str(), instantiate, connectPort, activate, run,
                                              deactivate, cleanup, extensionData};
    return &descriptor;
}

Lv2Effect* Lv2Effect::create(EntryFunction entry, double sampleRate, const LV2_Feature* const* features)
{
    if (!entry || !std::isfinite(sampleRate) || sampleRate <= 0.0)
        return nullptr;
    // The effect calls back while it is being built, before any Lv2Effect exists; hostCallback()
    // answers those calls without one.
    AEffect* effect = entry(&Lv2Effect::hostCallback);
    if (!effect)
        return nullptr;
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    const uint32_t told = maxBlockLength(features, map);
    try {
        // The host's length is used only when it is known and below kLongestBlock. An unknown
        // length, 0, gives kLongestBlock, and run() splits whatever is longer.
        return new Lv2Effect(effect, sampleRate, told > 0 && told < kLongestBlock ? told : kLongestBlock, map);
    } catch (...) { // an allocation failed: no plug-in, and nothing left behind
        // The destructor of a half-built object doesn't run, so the effect has to be closed here.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        return nullptr;
    }
}

Lv2Effect::Lv2Effect(AEffect* effect, double sampleRate, uint32_t blockLength, const LV2_URID_Map* map)
    : effect_(effect), layout_(effect), sampleRate_(sampleRate), blockLength_(blockLength),
      inputPorts_(layout_.inputs, nullptr), outputPorts_(layout_.outputs, nullptr),
      parameterPorts_(layout_.parameters, nullptr), lastProgram_(0), lastValues_(layout_.parameters),
      inputCopies_((size_t)layout_.inputs * blockLength), inputBlock_(layout_.inputs), outputBlock_(layout_.outputs),
      editedValues_(new std::atomic<float>[layout_.parameters > 0 ? layout_.parameters : 1]),
      editFlags_(new std::atomic<unsigned>[layout_.parameters > 0 ? layout_.parameters : 1])
{
    // All channels share one allocation: with blocks of 1024, channel 1 starts at sample 1024.
    // Buffers are sized here so that run() itself has nothing to allocate.
    for (VstInt32 c = 0; c < layout_.inputs; ++c)
        inputBlock_[c] = &inputCopies_[(size_t)c * blockLength];
    // Both arrays need their start values before effOpen, as the effect may report edits from then
    // on.
    for (VstInt32 i = 0; i < layout_.parameters; ++i) {
        editedValues_[i] = 0.0f;
        editFlags_[i] = 0;
    }
    // Without a map mapped_ isn't set, and readTime(), save() and restore() then turn back at
    // once.
    if (map) {
        auto uri = [map](const char* text) { return map->map(map->handle, text); };
        uris_.atomBlank = uri(LV2_ATOM__Blank);
        uris_.atomObject = uri(LV2_ATOM__Object);
        uris_.atomInt = uri(LV2_ATOM__Int);
        uris_.atomLong = uri(LV2_ATOM__Long);
        uris_.atomFloat = uri(LV2_ATOM__Float);
        uris_.atomDouble = uri(LV2_ATOM__Double);
        uris_.atomVector = uri(LV2_ATOM__Vector);
        uris_.timePosition = uri(LV2_TIME__Position);
        uris_.timeFrame = uri(LV2_TIME__frame);
        uris_.timeSpeed = uri(LV2_TIME__speed);
        uris_.timeBpm = uri(LV2_TIME__beatsPerMinute);
        uris_.timeBar = uri(LV2_TIME__bar);
        uris_.timeBarBeat = uri(LV2_TIME__barBeat);
        uris_.timeBeatsPerBar = uri(LV2_TIME__beatsPerBar);
        uris_.timeBeatUnit = uri(LV2_TIME__beatUnit);
        uris_.stateProgram = uri(kStateProgram);
        uris_.stateParameters = uri(kStateParameters);
        mapped_ = true;
    }

    // From here on the callback finds this object through the descriptor.
    effect_->user = this;
    effect_->dispatcher(effect_, effOpen, 0, 0, nullptr, 0.0f);
    effect_->dispatcher(effect_, effSetSampleRate, 0, 0, nullptr, (float)sampleRate_);
    effect_->dispatcher(effect_, effSetBlockSize, 0, (VstIntPtr)blockLength_, nullptr, 0.0f);
    // The effect's own state after opening is the baseline for the ports: applyControls() acts
    // only where a port differs from it.
    lastProgram_ = (VstInt32)effect_->dispatcher(effect_, effGetProgram, 0, 0, nullptr, 0.0f);
    for (VstInt32 i = 0; i < layout_.parameters; ++i)
        lastValues_[i] = effect_->getParameter(effect_, i);
}

Lv2Effect::~Lv2Effect()
{
    if (ui) // a host that frees the plug-in before its UI: the UI lets go of it first
        ui->detach();
    // Cleared before effClose, during which the effect can still call back.
    magic_ = 0;
    effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
}

void Lv2Effect::connect(uint32_t port, void* data)
{
    const VstInt32 p = (VstInt32)port;
    // The unsigned comparison also turns away numbers that would be negative as a VstInt32.
    if (port >= (uint32_t)layout_.count())
        return;
    // The tests go up through the port order, and each relies on those before it: inputs, outputs,
    // the optional time and program ports, then parameters. Null data is stored as it comes, and
    // the readers check for it.
    if (p < layout_.output(0))
        inputPorts_[p - layout_.input(0)] = static_cast<float*>(data);
    else if (p < layout_.output(layout_.outputs))
        outputPorts_[p - layout_.output(0)] = static_cast<float*>(data);
    else if (layout_.timePort && p == layout_.time())
        timePort_ = data;
    else if (layout_.programPort() && p == layout_.program())
        programPort_ = static_cast<const float*>(data);
    else
        parameterPorts_[p - layout_.parameter(0)] = static_cast<const float*>(data);
}

void Lv2Effect::activate()
{
    effect_->dispatcher(effect_, effMainsChanged, 0, 1, nullptr, 0.0f);
}

void Lv2Effect::deactivate()
{
    effect_->dispatcher(effect_, effMainsChanged, 0, 0, nullptr, 0.0f);
}

float Lv2Effect::portValue(VstInt32 parameter) const
{
    float value;
    const float* port = parameterPorts_[parameter];
    // An unconnected port, or one holding no finite number, counts as not having moved.
    return port && normalised(*port, value) ? value : lastValues_[parameter];
}

void Lv2Effect::selectProgram(VstInt32 program, const float* values, VstInt32 count)
{
    // The program comes first because loading it may replace the parameters; the values are then
    // laid over it. Only those that differ from what the program brought are set.
    effect_->dispatcher(effect_, effSetProgram, 0, program, nullptr, 0.0f);
    for (VstInt32 i = 0; i < count && i < layout_.parameters; ++i)
        if (values[i] != effect_->getParameter(effect_, i))
            effect_->setParameter(effect_, i, values[i]);
}

// A program port that moved selects that program (presets move it together
// with every value of the program); a parameter port that moved sets its parameter.
void Lv2Effect::applyControls()
{
    VstInt32 program;
    if (programPort_ && programNumber(*programPort_, layout_.programs, program) && program != lastProgram_) {
        lastProgram_ = program;
        // Every port is recorded as seen before the program is selected, so the next run doesn't
        // take the same values for new moves.
        for (VstInt32 i = 0; i < layout_.parameters; ++i)
            lastValues_[i] = portValue(i);
        selectProgram(program, lastValues_.data(), layout_.parameters);
        return;
    }
    for (VstInt32 i = 0; i < layout_.parameters; ++i) {
        // The clamped value is compared, so a port going from 1.0 to 1.5 is no move.
        const float value = portValue(i);
        if (value != lastValues_[i]) {
            lastValues_[i] = value;
            effect_->setParameter(effect_, i, value);
        }
    }
}

namespace {

// A number of any of the atom's numeric types; false for anything else.
bool atomNumber(const LV2_Atom* atom, LV2_URID intType, LV2_URID longType, LV2_URID floatType, LV2_URID doubleType,
                double& result)
{
    // The value follows the atom's header directly. Its size must match the type exactly before it
    // is read, and a float or double that isn't finite is refused.
    const void* body = atom + 1;
    if (atom->type == intType && atom->size == sizeof(int32_t))
        result = *static_cast<const int32_t*>(body);
    else if (atom->type == longType && atom->size == sizeof(int64_t))
        result = (double)*static_cast<const int64_t*>(body);
    else if (atom->type == floatType && atom->size == sizeof(float))
        result = *static_cast<const float*>(body);
    else if (atom->type == doubleType && atom->size == sizeof(double))
        result = *static_cast<const double*>(body);
    else
        return false;
    return std::isfinite(result);
}

} // namespace

// Position objects from the host; every size is checked against its container.
void Lv2Effect::readTime()
{
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(timePort_);
    if (!sequence || !mapped_ || sequence->atom.size < sizeof(LV2_Atom_Sequence_Body))
        return;
    // The atom's size counts the bytes after its header, so the end is measured from the body, and
    // the first event comes right after the body's own fields.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&sequence->body + 1);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(&sequence->body) + sequence->atom.size;
    while (at + sizeof(LV2_Atom_Event) <= end) {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(at);
        const uint8_t* body = reinterpret_cast<const uint8_t*>(&event->body + 1);
        // An event that claims more bytes than remain makes everything after it unreadable, so
        // reading stops.
        if (event->body.size > (size_t)(end - body))
            return;
        // Moved on before the checks below, so that `continue` reaches the next event. Bodies are
        // padded to 8 bytes: one of 20 takes up 24.
        at = body + lv2_atom_pad_size(event->body.size);
        if ((event->body.type != uris_.atomObject && event->body.type != uris_.atomBlank) ||
            event->body.size < sizeof(LV2_Atom_Object_Body))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object_Body*>(body);
        if (object->otype != uris_.timePosition)
            continue;
        // -1 marks a value the object didn't carry. A new beat position needs both the bar and the
        // beat within it.
        double bar = -1.0, barBeat = -1.0;
        const uint8_t* property = reinterpret_cast<const uint8_t*>(object + 1);
        const uint8_t* objectEnd = body + event->body.size;
        while (property + sizeof(LV2_Atom_Property_Body) <= objectEnd) {
            const auto* p = reinterpret_cast<const LV2_Atom_Property_Body*>(property);
            if (p->value.size > (size_t)(objectEnd - property - sizeof(LV2_Atom_Property_Body)))
                break;
            property = property + sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(p->value.size);
            double number;
            if (!atomNumber(&p->value, uris_.atomInt, uris_.atomLong, uris_.atomFloat, uris_.atomDouble, number))
                continue;
            if (p->key == uris_.timeFrame)
                transport_.frame = number;
            else if (p->key == uris_.timeSpeed) {
                // Stays set until fillTimeInfo() has reported it, even if a later event repeats
                // the same speed.
                transport_.changed = transport_.changed || number != transport_.speed;
                transport_.speed = number;
            } else if (p->key == uris_.timeBpm && number > 0.0)
                transport_.beatsPerMinute = number;
            else if (p->key == uris_.timeBar)
                bar = number;
            else if (p->key == uris_.timeBarBeat)
                barBeat = number;
            else if (p->key == uris_.timeBeatsPerBar && number > 0.0)
                transport_.beatsPerBar = number;
            else if (p->key == uris_.timeBeatUnit && number > 0.0)
                transport_.beatUnit = number;
        }
        // Done after the loop, so a new bar length counts wherever it stood in the object. Bar 2,
        // beat 1.5 and 4 beats per bar give beat 9.5.
        if (bar >= 0.0 && barBeat >= 0.0)
            transport_.beat = bar * transport_.beatsPerBar + barBeat;
    }
}

void Lv2Effect::fillTimeInfo()
{
    // VST counts positions in quarter notes. In 6/8 a beat is half a quarter, so beat 9 becomes
    // 4.5, and its bar, which began at beat 6, starts at 3. Both divisors stay above zero because
    // readTime() takes positive values only.
    const double quartersPerBeat = 4.0 / transport_.beatUnit;
    VstTimeInfo& info = timeInfo_;
    info.samplePos = transport_.frame;
    info.sampleRate = sampleRate_;
    info.tempo = transport_.beatsPerMinute;
    info.ppqPos = transport_.beat * quartersPerBeat;
    info.barStartPos = std::floor(transport_.beat / transport_.beatsPerBar) * transport_.beatsPerBar * quartersPerBeat;
    info.timeSigNumerator = (VstInt32)transport_.beatsPerBar;
    info.timeSigDenominator = (VstInt32)transport_.beatUnit;
    info.flags = kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    if (transport_.speed != 0.0)
        info.flags |= kVstTransportPlaying;
    if (transport_.changed)
        info.flags |= kVstTransportChanged;
    // A change is reported for one block only.
    transport_.changed = false;
}

void Lv2Effect::advanceTime(uint32_t frames)
{
    if (transport_.speed == 0.0)
        return;
    // Carries the position on between the host's messages and between the blocks of one run. At
    // 120 beats per minute, 48000 Hz and speed 1, 24000 frames add one beat.
    transport_.frame += frames * transport_.speed;
    transport_.beat += frames * transport_.speed * transport_.beatsPerMinute / (60.0 * sampleRate_);
}

void Lv2Effect::run(uint32_t frames)
{
    if (layout_.timePort)
        readTime();
    // Controls are applied before the audio ports are checked, so they take effect even in a run
    // that can't process sound.
    applyControls();
    for (float* port : inputPorts_)
        if (!port)
            return;
    for (float* port : outputPorts_)
        if (!port)
            return;
    const bool replacing = (effect_->flags & effFlagsCanReplacing) != 0;
    for (uint32_t done = 0; done < frames;) {
        // Takes at most one block at a time: 2500 frames with blocks of 1024 are done as 1024,
        // 1024 and 452.
        const uint32_t length = frames - done < blockLength_ ? frames - done : blockLength_;
        // The inputs of all channels are copied before any output is touched, because the host may
        // use the same buffer for an input and an output.
        for (VstInt32 c = 0; c < layout_.inputs; ++c)
            std::memcpy(inputBlock_[c], inputPorts_[c] + done, length * sizeof(float));
        for (VstInt32 c = 0; c < layout_.outputs; ++c) {
            outputBlock_[c] = outputPorts_[c] + done;
            // An effect without replacing adds to what is in the output, so the output has to
            // start from silence.
            if (!replacing)
                std::memset(outputBlock_[c], 0, length * sizeof(float));
        }
        // Filled anew for each block, so the effect sees the time at which that block starts.
        fillTimeInfo();
        (replacing ? effect_->processReplacing : effect_->process)(effect_, inputBlock_.data(), outputBlock_.data(),
                                                                   (VstInt32)length);
        advanceTime(length);
        done += length;
    }
}

LV2_State_Status Lv2Effect::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (!mapped_ || !store)
        return LV2_STATE_ERR_NO_FEATURE;
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    const int32_t program = (int32_t)effect_->dispatcher(effect_, effGetProgram, 0, 0, nullptr, 0.0f);
    LV2_State_Status status = store(handle, uris_.stateProgram, &program, sizeof program, uris_.atomInt, flags);
    if (status != LV2_STATE_SUCCESS)
        return status;
    // The vector's header of two 32-bit fields takes the place of the first two floats, and the
    // values follow. Three parameters make 5 floats, or 20 bytes.
    std::vector<float> body(2 + (size_t)layout_.parameters);
    const LV2_Atom_Vector_Body header = {sizeof(float), uris_.atomFloat};
    std::memcpy(body.data(), &header, sizeof header);
    for (VstInt32 i = 0; i < layout_.parameters; ++i)
        body[2 + i] = effect_->getParameter(effect_, i);
    return store(handle, uris_.stateParameters, body.data(), body.size() * sizeof(float), uris_.atomVector, flags);
}

LV2_State_Status Lv2Effect::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (!mapped_ || !retrieve)
        return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    // A state without a usable program number keeps the last one seen; without a usable parameter
    // vector the restore fails before anything is changed.
    VstInt32 program = lastProgram_;
    const void* stored = retrieve(handle, uris_.stateProgram, &size, &type, &flags);
    if (stored && type == uris_.atomInt && size == sizeof(int32_t)) {
        const int32_t number = *static_cast<const int32_t*>(stored);
        if (number >= 0 && number < layout_.programs)
            program = number;
    }
    stored = retrieve(handle, uris_.stateParameters, &size, &type, &flags);
    LV2_Atom_Vector_Body header;
    if (!stored || type != uris_.atomVector || size < sizeof header)
        return LV2_STATE_ERR_BAD_TYPE;
    // Copied out rather than read in place, since the stored data needn't be aligned for the
    // struct.
    std::memcpy(&header, stored, sizeof header);
    if (header.child_type != uris_.atomFloat || header.child_size != sizeof(float))
        return LV2_STATE_ERR_BAD_TYPE;
    const size_t count = (size - sizeof header) / sizeof(float);
    std::vector<float> values(layout_.parameters);
    // The state may hold more or fewer values than the effect has parameters. Extra ones are
    // ignored, and missing or non-finite ones are replaced by the effect's value from before the
    // program changes.
    for (VstInt32 i = 0; i < layout_.parameters; ++i) {
        float value = effect_->getParameter(effect_, i);
        if ((size_t)i < count) {
            std::memcpy(&value, static_cast<const uint8_t*>(stored) + sizeof header + i * sizeof(float), sizeof value);
            if (!normalised(value, value))
                value = effect_->getParameter(effect_, i);
        }
        values[i] = value;
    }
    selectProgram(program, values.data(), layout_.parameters);
    // The ports as they stand now count as seen, so only later moves of them change what was restored.
    lastProgram_ = program;
    // If the port still says 0 while program 5 was restored, 0 is remembered, so the next run sees
    // no move and program 5 stays. An unusable port value leaves the restored number in place.
    if (programPort_)
        programNumber(*programPort_, layout_.programs, lastProgram_);
    for (VstInt32 i = 0; i < layout_.parameters; ++i) {
        lastValues_[i] = values[i]; // what an unconnected or unusable port counts as
        lastValues_[i] = portValue(i);
    }
    return LV2_STATE_SUCCESS;
}

unsigned Lv2Effect::takeEdit(VstInt32 parameter, float& value)
{
    if (parameter < 0 || parameter >= layout_.parameters)
        return 0;
    // The flags are taken and cleared before the value is read, the reverse of the order in
    // answer(). An edit arriving in between sets its flag again and is collected next time.
    // Several edits between two calls merge into their flags and the latest value.
    const unsigned flags = editFlags_[parameter].exchange(0);
    value = editedValues_[parameter];
    return flags;
}

VstIntPtr VST_CALL Lv2Effect::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt)
{
    // During the entry function the plug-in is not ours yet: it may only ask
    // what is answered the same for every instance.
    Lv2Effect* self = effect ? static_cast<Lv2Effect*>(effect->user) : nullptr;
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterPinConnected: // 0: connected
        return index >= 0 && index < kChannels ? 0 : 1;
    case audioMasterCanDo: // every block carries the time, from the host's position or the defaults
        // The 16 characters include the terminating zero, so only the exact word matches.
        return ptr && std::strncmp(static_cast<const char*>(ptr), "sendVstTimeInfo", 16) == 0 ? 1 : 0;
    default:
        (void)value;
        // The user field is null until the constructor has set it, so earlier calls get 0.
        return self && self->isValid() ? self->answer(opcode, index, opt) : 0;
    }
}

VstIntPtr Lv2Effect::answer(VstInt32 opcode, VstInt32 index, float opt)
{
    switch (opcode) {
    case audioMasterGetTime:
        // The effect gets a pointer into this object; what it points to is rewritten before each
        // block.
        return reinterpret_cast<VstIntPtr>(&timeInfo_);
    case audioMasterGetSampleRate:
        return (VstIntPtr)sampleRate_;
    case audioMasterGetBlockSize:
        return (VstIntPtr)blockLength_;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        if (index < 0 || index >= layout_.parameters)
            return 0;
        // The value is written before its flag is raised, so whoever sees the flag in takeEdit()
        // finds a value at least that new.
        if (opcode == audioMasterAutomate)
            editedValues_[index] = opt;
        editFlags_[index].fetch_or(opcode == audioMasterAutomate ? kEditValue
                                   : opcode == audioMasterBeginEdit ? kEditBegan
                                                                    : kEditEnded);
        return opcode == audioMasterAutomate ? 0 : 1;
    default:
        return 0;
    }
}

} // namespace shell::lv2
