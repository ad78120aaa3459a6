// The interface base as a host reaches it: opcodes, defaults and text limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shell/AudioEffect.h"

namespace {

// Counts destructor runs of both probe classes across the tests, so a test that reads it must
// reset it first.
int destroyed = 0;

// Records what reaches the virtual methods and answers name requests with overlong texts, so a
// test can tell a forwarded call from a refused one and see where a text is cut. It has no host
// callback, three programs and two parameters.
class ProbeEffect : public AudioEffectX {
public:
    ProbeEffect() : AudioEffectX(nullptr, 3, 2) {}
    ~ProbeEffect() override { ++destroyed; }
    void setProgram(VstInt32 program) override { programsSet.push_back(program); curProgram = program; }
    void getProgramName(char* name) override { std::strcpy(name, "a program name longer than twenty-four"); }
    void setProgramName(char* name) override { lastName = name; }
    // Keeps only its own copy without calling the base, so a changed sampleRate must have been set
    // outside this override.
    void setSampleRate(float rate) override { rateSeen = rate; }
    void getParameterName(VstInt32 index, char* text) override
    {
        // Any other index leaves the buffer alone, which stands for a parameter whose name nobody
        // supplies.
        if (index == 0)
            std::strcpy(text, "a parameter name far longer than any host expects");
    }
    void processReplacing(float**, float**, VstInt32) override { ++blocks; }
    int blocks = 0;
    std::vector<VstInt32> programsSet;
    std::string lastName;
    float rateSeen = 0;
    float rate() const { return sampleRate; }
    VstInt32 block() const { return blockSize; }
};

class ProbeEditor : public AEffEditor {
public:
    explicit ProbeEditor(AudioEffect* effect) : AEffEditor(effect) {}
    ~ProbeEditor() override { ++destroyed; }
};

// Calls through the function pointer in AEffect, as a host does, so the checks made ahead of the
// virtual methods are tested too.
VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

} // namespace

TEST(Dispatcher, DefaultsBeforeTheHostSetsAnything)
{
    ProbeEffect* effect = new ProbeEffect;
    AEffect* e = effect->getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->object, effect);
    EXPECT_EQ(effect->rate(), 44100.0f);
    EXPECT_EQ(effect->block(), 1024);
    EXPECT_EQ(dispatch(e, effGetProgram), 0);
    EXPECT_EQ(dispatch(e, effGetVstVersion), 2300);
    EXPECT_EQ(dispatch(e, 31), 0); // unknown opcodes answer 0
    // effClose deletes the effect, so probes closed this way come from new, and neither effect nor
    // e may be used afterwards.
    EXPECT_EQ(dispatch(e, effClose), 1);
}

TEST(Dispatcher, ProgramsOnlyWithinTheCount)
{
    ProbeEffect* effect = new ProbeEffect;
    AEffect* e = effect->getAeffect();
    dispatch(e, effSetProgram, 0, 2);
    // Three programs make 0 to 2 the valid range: 3 is one past the end and -1 below it, so only
    // the 2 is recorded.
    dispatch(e, effSetProgram, 0, 3);
    dispatch(e, effSetProgram, 0, -1);
    EXPECT_EQ(effect->programsSet, std::vector<VstInt32>{2});
    dispatch(e, effClose);
}

TEST(Dispatcher, ProgramNamesStayWithinTheHostsLimits)
{
    ProbeEffect* effect = new ProbeEffect;
    AEffect* e = effect->getAeffect();
    char name[64];
    // The buffer holds no zero byte beforehand, so strlen gives 24 only if the 38-character name
    // is cut and terminated at index 24.
    std::memset(name, 'x', sizeof name);
    dispatch(e, effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::strlen(name), 24u);

    std::string longName(5000, 'n');
    dispatch(e, effSetProgramName, 0, 0, longName.data());
    EXPECT_EQ(effect->lastName.size(), 255u);
    dispatch(e, effClose);
}

TEST(Dispatcher, SampleRateAndBlockSizeIgnoreNonsense)
{
    ProbeEffect* effect = new ProbeEffect;
    AEffect* e = effect->getAeffect();
    dispatch(e, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(effect->rate(), 96000.0f);
    EXPECT_EQ(effect->rateSeen, 96000.0f);
    dispatch(e, effSetSampleRate, 0, 0, nullptr, -1.0f);
    // NaN makes a test such as rate <= 0 false, so it needs its own case beside the negative rate.
    dispatch(e, effSetSampleRate, 0, 0, nullptr, NAN);
    EXPECT_EQ(effect->rate(), 96000.0f);
    dispatch(e, effSetBlockSize, 0, 512);
    dispatch(e, effSetBlockSize, 0, -5);
    EXPECT_EQ(effect->block(), 512);
    dispatch(e, effClose);
}

TEST(Dispatcher, CloseDestroysTheEffectAndItsEditor)
{
    destroyed = 0;
    ProbeEffect* effect = new ProbeEffect;
    // The effect takes over the editor: closing the effect destroys both, which makes the count 2.
    effect->setEditor(new ProbeEditor(effect));
    AEffect* e = effect->getAeffect();
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    EXPECT_EQ(dispatch(e, effClose), 1);
    EXPECT_EQ(destroyed, 2);
}

TEST(Dispatcher, PinsCountAsConnectedWithoutAHost)
{
    // Lives on the stack, so it must not be sent effClose, which would delete it.
    ProbeEffect effect;
    EXPECT_TRUE(effect.isInputConnected(0));
    EXPECT_TRUE(effect.isOutputConnected(19));
}

TEST(Dispatcher, ArrangementsCopyTheirSpeakers)
{
    VstSpeakerArrangement* from = nullptr;
    ASSERT_TRUE(AudioEffectX::allocateArrangement(&from, 12));
    from->type = kSpeakerArrUserDefined;
    VstSpeakerProperties* fromSpeakers = from->speakers; // allocated with room for 12
    // Index 11 is the last of the 12 speakers, so the name arrives only if the copy covers the
    // full channel count.
    std::strcpy(fromSpeakers[11].name, "last");
    VstSpeakerArrangement* to = nullptr;
    ASSERT_TRUE(AudioEffectX::matchArrangement(&to, from));
    EXPECT_EQ(to->numChannels, 12);
    VstSpeakerProperties* toSpeakers = to->speakers;
    EXPECT_STREQ(toSpeakers[11].name, "last");
    AudioEffectX::deallocateArrangement(&from);
    AudioEffectX::deallocateArrangement(&to);
    EXPECT_EQ(to, nullptr);
}

TEST(Dispatcher, ParameterTextsAreBoundedAndUnansweredOnesUntouched)
{
    ProbeEffect* effect = new ProbeEffect;
    AEffect* e = effect->getAeffect();
    char text[64];
    std::memset(text, 'x', sizeof text);
    dispatch(e, effGetParamName, 0, 0, text);
    EXPECT_EQ(std::string(text), std::string("a parameter name far longer than any host expects").substr(0, 23));
    // Three requests that must write nothing: a name the probe leaves unanswered, a label it does
    // not override, and an index below zero.
    std::strcpy(text, "keep");
    dispatch(e, effGetParamName, 1, 0, text);
    dispatch(e, effGetParamLabel, 0, 0, text);
    dispatch(e, effGetParamDisplay, -7, 0, text);
    EXPECT_STREQ(text, "keep");
    dispatch(e, effGetParamName, 0, 0, nullptr);
    dispatch(e, effClose);
}

TEST(Dispatcher, BlocksWithoutEveryChannelBufferAreNotProcessed)
{
    ProbeEffect* effect = new ProbeEffect; // one input, two outputs
    AEffect* e = effect->getAeffect();
    float a[4] = {}, b[4] = {}, c[4] = {};
    float* inputs[] = {a};
    float* outputs[] = {b, c};
    float* missingOutput[] = {b, nullptr};
    // Only this call has all three channel buffers and a positive frame count, so blocks ends at
    // 1.
    e->processReplacing(e, inputs, outputs, 4);
    e->processReplacing(e, inputs, missingOutput, 4);
    e->processReplacing(e, nullptr, outputs, 4);
    e->processReplacing(e, inputs, outputs, 0);
    EXPECT_EQ(effect->blocks, 1);
    dispatch(e, effClose);
}

TEST(Dispatcher, KeyCodesOfAnyValueAreSafe)
{
    ProbeEffect* effect = new ProbeEffect;
    effect->setEditor(new ProbeEditor(effect));
    AEffect* e = effect->getAeffect();
    // Converting a float to an integer type that cannot hold its value is undefined in C++, so the
    // list mixes NaN, infinity, negative and huge values with an ordinary 2.
    for (float modifier : {NAN, INFINITY, -3.0f, 1e30f, 300.0f, 2.0f}) {
        EXPECT_EQ(dispatch(e, effEditKeyDown, 'a', -5, nullptr, modifier), 0);
        EXPECT_EQ(dispatch(e, effEditKeyUp, 'a', 1 << 20, nullptr, modifier), 0);
    }
    dispatch(e, effClose);
}

namespace {
// Global because the host callback is a plain function with no state of its own. Entries stay, so
// another test using it must clear it first.
std::vector<VstInt32> automated;
VstIntPtr VST_CALL recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterAutomate)
        automated.push_back(index);
    return 0;
}
} // namespace

TEST(Dispatcher, AutomationReachesTheHostOnlyForItsParameters)
{
    ProbeEffect effect; // two parameters
    effect.setHostCallback(&recordingHost);
    // With two parameters only 0 and 1 are valid; 2 is the first index past the end.
    for (VstInt32 index : {0, 1, 2, -1, 241})
        effect.setParameterAutomated(index, 0.5f);
    EXPECT_EQ(automated, (std::vector<VstInt32>{0, 1}));
}
