// VST 2 preset files in parameter form: a program file (.fxp) holds one
// program, a bank file (.fxb) every program of a plug-in. All integers and
// floats are big-endian.
//
//   program: 'CcnK', size of the rest, 'FxCk', version 1, unique ID, plug-in
//            version, parameter count, name (28 bytes, zero-padded), one float
//            per parameter
//   bank:    'CcnK', size of the rest, 'FxBk', version 2, unique ID, plug-in
//            version, program count, current program, 124 zero bytes, then one
//            program record as above per program
//
// Reading checks everything before a plug-in is touched, so a refused file
// changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/loader/PluginHost.h"

namespace fxhost {

constexpr size_t kPresetNameBytes = 28;
constexpr size_t kProgramHeaderBytes = 28 + kPresetNameBytes; // up to the first value
constexpr size_t kBankHeaderBytes = 32 + 124;                 // up to the first program record
// No real preset comes near this; larger files are refused before they are read.
constexpr uint64_t kMaxPresetFileBytes = 256u << 20;

struct PresetProgram {
    std::string name;          // at most 27 characters are written; read up to the first zero
    std::vector<float> values; // normalised parameter values, in parameter order
};

struct Preset {
    enum class Kind { kProgram, kBank };
    Kind kind = Kind::kProgram;
    int32_t uniqueID = 0;
    int32_t pluginVersion = 0;
    int32_t currentProgram = 0;          // banks only
    int32_t parameterCount = 0;          // of every program
    std::vector<PresetProgram> programs; // exactly one in a program file

    bool isBank() const { return kind == Kind::kBank; }
};

std::vector<uint8_t> encodePreset(const Preset& preset);
// False with a one-line reason for anything but a well-formed program or bank
// file: wrong magic, unknown version, sizes that do not add up (truncated or
// oversized), counts out of range, values that are not finite or outside 0 ... 1.
bool decodePreset(const uint8_t* bytes, size_t size, Preset& preset, std::string& error);

// Reads and decodes a file; errors name the file.
bool readPresetFile(const std::string& path, Preset& preset, std::string& error);
// Reads and decodes a file, then checks it against the plug-in's descriptor
// (unique ID, parameter and program counts). Nothing is sent to the plug-in.
bool readPresetFor(const std::string& path, const AEffect& effect, Preset& preset, std::string& error);
// The reasons a decoded preset does not belong to a plug-in.
bool presetFits(const Preset& preset, const AEffect& effect, std::string& error);

// What a host does to load one: a program file goes into the current program
// (name, then every parameter); a bank fills program after program and then
// selects its current program. Expects a preset that presetFits the plug-in.
void applyPreset(host::HostedPlugin& plugin, const Preset& preset);
// The current program, or every program (visiting each and returning to the
// current one), as the plug-in reports them; the counts are the plug-in's.
Preset capturePreset(host::HostedPlugin& plugin, Preset::Kind kind, int programs, int parameters);

} // namespace fxhost
