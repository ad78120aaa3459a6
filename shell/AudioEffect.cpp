/*
 * Connects a host's C function table with a C++ plug-in object, in both directions. The
 * constructor fills the descriptor with trampolines and stores the object's address in it; each
 * trampoline fetches the object from there, and the audio ones drop blocks without frames or
 * buffers. AudioEffectX::dispatcher answers its own opcodes and hands the rest to
 * AudioEffect::dispatcher. Texts cross through local buffers with a length limit, so neither side
 * writes directly into the other's memory. Calls to the host go through callHost, which copes with
 * having no host. effClose deletes the object and the descriptor inside it, so it must be the last
 * call.
 */
#include "AudioEffect.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "DisplayText.h"

namespace {

using shell::kParameterTextLength;
using shell::kTextRoom;

// The constructor stored an AudioEffect pointer, so the cast back from void* must name that same
// type and not a derived class. Null means no descriptor or no object, and the trampolines then do
// nothing or answer 0.
AudioEffect* effectOf(AEffect* e)
{
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

// The descriptor holds plain function pointers, which cannot point to member functions; hence a
// free function that finds the object and forwards.
VstIntPtr VST_CALL dispatchTrampoline(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt)
{
    AudioEffect* effect = effectOf(e);
    return effect ? effect->dispatcher(opcode, index, value, ptr, opt) : 0;
}

bool allChannels(float* const* channels, VstInt32 count)
{
    if (!channels)
        return false;
    for (VstInt32 c = 0; c < count; ++c)
        if (!channels[c])
            return false;
    return true;
}

// Plug-ins may rely on a block having frames and a buffer for every channel the descriptor announces.
bool usableBlock(const AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    // The channel counts come from the descriptor, so the check follows whatever the plug-in
    // announces there. With the constructor's values that is one input and two outputs.
    return frames > 0 && allChannels(inputs, e->numInputs) && allChannels(outputs, e->numOutputs);
}

// A refused block leaves the output buffers as they were; it does not silence them.
void VST_CALL processTrampoline(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    AudioEffect* effect = effectOf(e);
    if (effect && usableBlock(e, inputs, outputs, frames))
        effect->process(inputs, outputs, frames);
}

void VST_CALL processReplacingTrampoline(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    AudioEffect* effect = effectOf(e);
    if (effect && usableBlock(e, inputs, outputs, frames))
        effect->processReplacing(inputs, outputs, frames);
}

void VST_CALL setParameterTrampoline(AEffect* e, VstInt32 index, float value)
{
    if (AudioEffect* effect = effectOf(e))
        effect->setParameter(index, value);
}

float VST_CALL getParameterTrampoline(AEffect* e, VstInt32 index)
{
    AudioEffect* effect = effectOf(e);
    return effect ? effect->getParameter(index) : 0.0f;
}

// A host's text is outside input: take at most kTextRoom - 1 characters of it.
void takeHostText(char (&room)[kTextRoom], const void* hostText)
{
    shell::copyText(room, static_cast<const char*>(hostText), kTextRoom - 1);
}

// The plug-in writes a parameter text into our room; a request it leaves
// unanswered leaves the host's buffer untouched.
constexpr char kUnanswered = '\x01';

template <typename Request>
void answerParameterText(void* hostBuffer, Request request)
{
    if (!hostBuffer)
        return;
    // The first character is the marker and the rest are zeros, so an unanswered request leaves
    // exactly the marker followed by a terminator.
    char text[kTextRoom] = {kUnanswered};
    request(text);
    // Ends the text even if the plug-in filled the whole room.
    text[kTextRoom - 1] = 0;
    // An empty answer is still an answer: it puts 0 in the first place, fails this test and is
    // copied as an empty text.
    if (text[0] == kUnanswered && text[1] == 0)
        return;
    shell::copyText(static_cast<char*>(hostBuffer), text, kParameterTextLength);
}

// Key codes arrive as floats and integers of any value; out of range is no key.
unsigned char keyByte(double value)
{
    // The range is tested before the cast because converting a float that does not fit is
    // undefined. 255.9 gives 255; 256, -1 and NaN give 0.
    return std::isfinite(value) && value >= 0.0 && value < 256.0 ? (unsigned char)value : 0;
}

} // namespace

// The sample rate of 44100 and block size of 1024 stand until the host sends its own values
// through the dispatcher.
AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), editor(nullptr), sampleRate(44100.0f), blockSize(1024), numPrograms(numPrograms),
      numParams(numParams), curProgram(0)
{
    // Zeroing first covers what is not set below: flags, the reserved fields and
    // processDoubleReplacing, which stays null.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchTrampoline;
    cEffect.process = processTrampoline;
    cEffect.setParameter = setParameterTrampoline;
    cEffect.getParameter = getParameterTrampoline;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Must be this as an AudioEffect pointer, the type effectOf casts back to.
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingTrampoline;
}

AudioEffect::~AudioEffect()
{
    // The effect owns its editor; deleting a null pointer is allowed, so an effect without one
    // needs no test.
    delete editor;
}

// Changes only the bits given and leaves the others in the descriptor as they are.
void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    // Keeps the descriptor in step with the pointer: hosts read this flag to decide whether to ask
    // for an editor, and null clears it.
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

// Passes the plug-in's own descriptor so that the host knows which instance is calling. Without a
// host the answer is 0, which callers must be able to take as a reply.
VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // Set before the host is told, so a host that reads the parameter during the callback gets the
    // new value.
    setParameter(index, value);
    if (index >= 0 && index < numParams) // hosts index their own tables with it
        callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Does nothing by default, so the outputs keep their contents until a derived class supplies the
// sound.
void AudioEffect::process(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    (void)inputs; (void)outputs; (void)sampleFrames;
}

void AudioEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    (void)inputs; (void)outputs; (void)sampleFrames;
}

// The host answers 0 for a connected pin; without a host every pin counts as connected.
bool AudioEffect::isInputConnected(VstInt32 input)
{
    return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output)
{
    // The value argument names the side: 0 for inputs above, 1 for outputs here.
    return callHost(audioMasterPinConnected, output, 1) == 0;
}

void AudioEffect::dB2string(float value, char* text)
{
    shell::dB2string(value, text);
}

void AudioEffect::float2string(float value, char* text)
{
    shell::float2string(value, text);
}

void AudioEffect::long2string(VstInt32 value, char* text)
{
    shell::long2string(value, text);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // Frees the descriptor along with the object, so after this only a constant may be
        // returned and no member touched.
        delete this;
        return 1;
    case effSetProgram:
        // Checked at full pointer width before the cast; otherwise 4294967296 would be cut to 0
        // and select the first program.
        if (value >= 0 && value < numPrograms)
            setProgram((VstInt32)value);
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (ptr) {
            char name[kTextRoom];
            takeHostText(name, ptr);
            setProgramName(name);
        }
        return 0;
    case effGetProgramName:
        if (ptr) {
            // Starts out empty, so a plug-in that writes nothing gives the host an empty name and
            // not leftover stack bytes.
            char name[kTextRoom] = {};
            getProgramName(name);
            shell::copyText(static_cast<char*>(ptr), name, kVstMaxProgNameLen);
        }
        return 0;
    case effGetParamLabel:
        answerParameterText(ptr, [&](char* text) { getParameterLabel(index, text); });
        return 0;
    case effGetParamDisplay:
        answerParameterText(ptr, [&](char* text) { getParameterDisplay(index, text); });
        return 0;
    case effGetParamName:
        answerParameterText(ptr, [&](char* text) { getParameterName(index, text); });
        return 0;
    case effSetSampleRate:
        if (std::isfinite(opt) && opt > 0.0f) { // a rate that is no rate is ignored
            // The member is stored before the call, so setSampleRate and anything it uses already
            // see the new rate. The block size below follows the same order.
            sampleRate = opt;
            setSampleRate(opt);
        }
        return 0;
    case effSetBlockSize:
        // The upper bound is the largest VstInt32, so the casts below cannot turn a large value
        // into a negative or small one.
        if (value > 0 && value <= 0x7fffffff) {
            blockSize = (VstInt32)value;
            setBlockSize((VstInt32)value);
        }
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (editor && ptr)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        return 0;
    case effEditOpen:
        return editor ? editor->open(ptr) : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    case effGetChunk:
        // In VST 2 the host passes the address of a pointer for the plug-in to fill, and the
        // return value is the size in bytes. A nonzero index asks for the current program, 0 for
        // the whole bank.
        return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case effSetChunk:
        return ptr && value > 0 ? setChunk(ptr, (VstInt32)value, index != 0) : 0;
    default:
        return 0;
    }
}

// A null name means no answer, and the host's buffer then stays untouched. The caller must provide
// kTextRoom characters, as the name opcodes below do.
bool AudioEffectX::answerName(char* text, const char* name)
{
    if (!name)
        return false;
    shell::copyText(text, name, kTextRoom - 1); // the dispatcher cuts it to the host's limit
    return true;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: {
        // A null text is a question, not a value: the host asks whether this parameter accepts
        // text at all.
        if (!ptr)
            return string2parameter(index, nullptr) ? 1 : 0;
        char text[kTextRoom];
        takeHostText(text, ptr);
        return string2parameter(index, text) ? 1 : 0;
    }
    case effGetProgramNameIndexed: {
        if (!ptr)
            return 0;
        char name[kTextRoom] = {};
        // The category travels in value and the program number in index. A refusal returns before
        // the host's buffer is written.
        if (!getProgramNameIndexed((VstInt32)value, index, name))
            return 0;
        shell::copyText(static_cast<char*>(ptr), name, kVstMaxProgNameLen);
        return 1;
    }
    case effCopyProgram:
        return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // Both arguments are addresses: the input arrangement comes as an integer in value, the
        // output arrangement in ptr.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString: {
        if (!ptr)
            return 0;
        char text[kTextRoom] = {};
        bool answered = opcode == effGetEffectName    ? getEffectName(text)
                        : opcode == effGetVendorString ? getVendorString(text)
                                                       : getProductString(text);
        if (!answered)
            return 0;
        // Vendor and product names share one limit because both constants are 64; changing one of
        // them would mean splitting this case.
        shell::copyText(static_cast<char*>(ptr), text,
                        opcode == effGetEffectName ? kVstMaxEffectNameLen : kVstMaxVendorStrLen);
        return 1;
    }
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo: {
        if (!ptr)
            return 0;
        char query[kTextRoom];
        takeHostText(query, ptr);
        return canDo(query);
    }
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor)
            return 0;
        // The three parts of a key arrive in three arguments: the character in index, the virtual
        // key in value and the modifiers as a float in opt.
        VstKeyCode key{index, keyByte((double)value), keyByte(opt)};
        VstInt32 used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        // Only 1 counts as a key that was used; any other reply, such as -1, is reported as 0 so
        // that the host can handle the key itself.
        return used == 1 ? 1 : 0;
    }
    case effSetEditKnobMode:
        return editor ? editor->setKnobMode((VstInt32)value) : 0;
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstInt32 AudioEffectX::canHostDo(const char* text)
{
    const VstIntPtr answer = callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text));
    // Reduces the reply to 1, -1 or 0 by its sign while it is still pointer-wide, so narrowing
    // cannot change it. Without a host the result is 0, meaning unknown.
    return answer > 0 ? 1 : (answer < 0 ? -1 : 0);
}

// The record belongs to the host and must not be freed. The result is null without a host or when
// the host has none to give, so test it first, then the Valid bits for the fields needed.
VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

// Pairs with endEdit around a user's gesture, so that the host can treat the changes between them
// as one edit.
bool AudioEffectX::beginEdit(VstInt32 index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

namespace {
size_t arrangementBytes(VstInt32 numChannels)
{
    // Never less than the eight speakers the type declares, so the whole struct is backed by
    // memory. 2 channels take 8 + 8 * 112 = 904 bytes, 10 channels take 1128.
    size_t speakers = numChannels > 8 ? (size_t)numChannels : 8;
    return offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties);
}
} // namespace

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 numChannels)
{
    if (!arrangement || numChannels < 0)
        return false;
    // Frees the previous block, so the pointer passed in must be null or come from this function;
    // an uninitialized one would be handed to free.
    deallocateArrangement(arrangement);
    // Zeroed memory makes the type kSpeakerArrMono and the names empty until the caller fills them
    // in. If it fails, the pointer is already null.
    void* memory = std::calloc(1, arrangementBytes(numChannels));
    if (!memory)
        return false;
    *arrangement = static_cast<VstSpeakerArrangement*>(memory);
    (*arrangement)->numChannels = numChannels;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement)
{
    if (!arrangement)
        return false;
    // Freeing null does nothing, and the pointer is set to null afterwards, so a second call is
    // harmless.
    std::free(*arrangement);
    *arrangement = nullptr;
    return true;
}

// Replaces the target with a deep copy. The source must not be the block the target already points
// to, because that is freed before the copying starts.
bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from)
{
    if (!to || !from || from->numChannels < 0)
        return false;
    if (!allocateArrangement(to, from->numChannels))
        return false;
    (*to)->type = from->type;
    // The source must really hold numChannels speakers; the new block was sized for that same
    // number.
    for (VstInt32 i = 0; i < from->numChannels; ++i)
        (*to)->speakers[i] = from->speakers[i];
    return true;
}
