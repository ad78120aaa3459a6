// How a VST 2 plug-in of the suite appears as an LV2 plug-in: its URIs and the
// order of its ports. The wrapper (Lv2Plugin.cpp) and the generator of the
// Turtle files (host/lv2ttl) both read the layout from here, so the ports the
// files describe are the ports the binary has.
#pragma once

#include <string>

#include "shell/AEffect.h"

namespace shell::lv2 {

// Pins answered connected on each side: the stereo pair a track offers. A
// plug-in that sizes its channels from the host's answers settles on two.
constexpr VstInt32 kChannels = 2;

inline std::string pluginUri(const std::string& name) { return "https://vandrel.example/lv2/" + name; }
inline std::string uiUri(const std::string& plugin) { return plugin + "#ui"; }
inline std::string presetUri(const std::string& plugin, VstInt32 program)
{
    return plugin + "#program" + std::to_string(program);
}
// Keys of the saved state, shared by every plug-in of the suite.
constexpr const char* kStateProgram = "https://vandrel.example/lv2/state#program";
constexpr const char* kStateParameters = "https://vandrel.example/lv2/state#parameters";

inline bool wantsTimeInfo(AEffect* effect)
{
    char query[] = "receiveVstTimeInfo";
    return effect->dispatcher(effect, effCanDo, 0, 0, query, 0.0f) == 1;
}

// Audio inputs, audio outputs, the time port (for plug-ins that ask for time
// information), the program port (for plug-ins with programs), then one control
// port per parameter in the plug-in's normalised scale.
struct PortLayout {
    VstInt32 inputs = 0;
    VstInt32 outputs = 0;
    bool timePort = false;
    VstInt32 programs = 0;
    VstInt32 parameters = 0;

    PortLayout() = default;
    explicit PortLayout(AEffect* effect)
        : inputs(effect->numInputs > 0 ? effect->numInputs : 0),
          outputs(effect->numOutputs > 0 ? effect->numOutputs : 0), timePort(wantsTimeInfo(effect)),
          programs(effect->numPrograms > 0 ? effect->numPrograms : 0),
          parameters(effect->numParams > 0 ? effect->numParams : 0)
    {
    }

    bool programPort() const { return programs > 0; }
    VstInt32 input(VstInt32 channel) const { return channel; }
    VstInt32 output(VstInt32 channel) const { return inputs + channel; }
    VstInt32 time() const { return inputs + outputs; }
    VstInt32 program() const { return inputs + outputs + (timePort ? 1 : 0); }
    VstInt32 parameter(VstInt32 index) const { return program() + (programPort() ? 1 : 0) + index; }
    VstInt32 count() const { return parameter(parameters); }
};

// Port symbols: stable across renames of what the ports show.
inline std::string inputSymbol(VstInt32 channel) { return "in_" + std::to_string(channel + 1); }
inline std::string outputSymbol(VstInt32 channel) { return "out_" + std::to_string(channel + 1); }
inline std::string parameterSymbol(VstInt32 index) { return "p" + std::to_string(index); }
constexpr const char* kTimeSymbol = "time";
constexpr const char* kProgramSymbol = "program";

} // namespace shell::lv2
