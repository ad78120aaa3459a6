/*
 * Translates between VST 2 preset files and Preset values, and moves those into and out of a live
 * plug-in. Reading runs from readPresetFor through readPresetFile and decodePreset to the decoder
 * for the file's kind, then presetFits compares the result with the plug-in before applyPreset
 * sends it. Saving goes the other way, with capturePreset followed by encodePreset. A bank is a
 * header followed by complete program records, so both kinds of file share the code for one
 * record. The decoders check counts against the real file size before they allocate or read by
 * them.
 */
#include "PresetFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "CommandLine.h"

namespace fxhost {

namespace {

// Begins the file and also each program record inside a bank. The size field follows at offset 4
// and the code for the kind of content at offset 8.
constexpr int32_t kChunkMagic = fourCharCode('C', 'c', 'n', 'K');
constexpr int32_t kProgramMagic = fourCharCode('F', 'x', 'C', 'k');
constexpr int32_t kBankMagic = fourCharCode('F', 'x', 'B', 'k');
// The same containers holding a plug-in's opaque state instead of parameter values.
constexpr int32_t kProgramChunkMagic = fourCharCode('F', 'P', 'C', 'h');
constexpr int32_t kBankChunkMagic = fourCharCode('F', 'B', 'C', 'h');
constexpr int32_t kProgramVersion = 1;
constexpr int32_t kBankVersion = 2; // version 1 lacks the current program; both share one layout

// Writes the most significant byte first on any machine: 0x01020304 becomes 01 02 03 04. The
// shifts work on an unsigned copy, so negative values keep their bit pattern.
void putInt(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t v = (uint32_t)value;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

// Stores the bits of the float, not a converted number: 1.0 is written as 3F 80 00 00.
void putFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putInt(out, (int32_t)bits);
}

// Reads the byte order that putInt writes. The caller must have checked that four bytes exist at
// `at`. Each byte is widened to unsigned first, since shifting 0x80 or more by 24 would overflow
// an int.
int32_t intAt(const uint8_t* bytes, size_t at)
{
    return (int32_t)((uint32_t)bytes[at] << 24 | (uint32_t)bytes[at + 1] << 16 | (uint32_t)bytes[at + 2] << 8 |
                     (uint32_t)bytes[at + 3]);
}

float floatAt(const uint8_t* bytes, size_t at)
{
    const uint32_t bits = (uint32_t)intAt(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string bytesText(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// In 64 bits: a count from a file must not wrap a 32-bit size_t.
uint64_t programRecordBytes(int32_t parameters)
{
    // Four bytes for each value after the fixed header. Callers that decode have refused negative
    // counts before this.
    return kProgramHeaderBytes + 4 * (uint64_t)(uint32_t)parameters;
}

// Writes a complete record, used alone as a program file or repeated inside a bank. The parameter
// count comes from the values themselves, so the count and the data that follows it agree even if
// the preset's parameterCount differs.
void encodeProgram(std::vector<uint8_t>& out, const Preset& preset, const PresetProgram& program)
{
    putInt(out, kChunkMagic);
    // The code and the size field itself are not counted, hence the 8: a record of 64 bytes says
    // 56.
    putInt(out, (int32_t)(programRecordBytes((int32_t)program.values.size()) - 8));
    putInt(out, kProgramMagic);
    putInt(out, kProgramVersion);
    putInt(out, preset.uniqueID);
    putInt(out, preset.pluginVersion);
    putInt(out, (int32_t)program.values.size());
    uint8_t name[kPresetNameBytes] = {};
    // Copies at most one byte less than the field, so a long name is cut and a zero still ends it.
    std::memcpy(name, program.name.data(), std::min(program.name.size(), kPresetNameBytes - 1));
    out.insert(out.end(), name, name + kPresetNameBytes);
    for (float value : program.values)
        putFloat(out, value);
}

// The size field after 'CcnK' counts the bytes that follow it.
bool sizeFieldMatches(const uint8_t* bytes, size_t size, const char* what, std::string& error)
{
    // `size` must be at least 8, or the subtraction in the message would wrap; the callers have
    // checked for a whole header. A negative field can't match and is shown as the unsigned number
    // its bits make.
    const int32_t field = intAt(bytes, 4);
    if (field >= 0 && (uint64_t)field + 8 == size)
        return true;
    error = std::string(what) + " says " + bytesText((uint64_t)(uint32_t)field) + " follow its size field, but " +
            bytesText(size - 8) + " do";
    return false;
}

// Accepts an exact fit only, so extra bytes at the end are an error just like missing ones.
bool sizeMatches(uint64_t size, uint64_t needed, const std::string& what, std::string& error)
{
    if (size < needed)
        error = "truncated: " + what + " take " + bytesText(needed) + ", the file has " + bytesText(size);
    else if (size > needed)
        error = "oversized: " + what + " take " + bytesText(needed) + ", the file has " + bytesText(size) +
                " (trailing data)";
    return size == needed;
}

// Used for the bank header and for each program record, so either number is accepted in both
// places.
bool versionKnown(int32_t version, std::string& error)
{
    if (version == 1 || version == 2)
        return true;
    error = "format version " + std::to_string(version) + " is not one fxhost reads (1 or 2)";
    return false;
}

// One program record at `bytes` (exactly `size` bytes, already checked to hold
// its header and values), whose parameter count and unique ID the caller knows.
bool decodeProgram(const uint8_t* bytes, const std::string& where, PresetProgram& program, std::string& error)
{
    const int32_t count = intAt(bytes, 24);
    const char* name = reinterpret_cast<const char*>(bytes + 28);
    // The name ends at the first zero, or fills the whole field when there is none, so the search
    // can't run into the values.
    program.name.assign(name, std::find(name, name + kPresetNameBytes, '\0'));
    program.values.resize((size_t)count);
    for (int32_t i = 0; i < count; ++i) {
        const float value = floatAt(bytes, kProgramHeaderBytes + 4 * (size_t)i);
        // The finite test is needed for NaN, which is neither below 0 nor above 1 and would pass
        // the two comparisons.
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f) {
            char text[64];
            // Nine digits tell neighbouring floats apart: the first one above 1 prints as
            // 1.00000012 and not as a puzzling 1.
            std::snprintf(text, sizeof text, "%.9g", (double)value);
            error = where + "parameter " + std::to_string(i) + " is " + text + ", not a normalised value (0 to 1)";
            return false;
        }
        program.values[(size_t)i] = value;
    }
    return true;
}

bool decodeProgramFile(const uint8_t* bytes, size_t size, Preset& preset, std::string& error)
{
    // The fields read below lie inside the header, so its full length must be there first.
    if (size < kProgramHeaderBytes) {
        error = "truncated: a program file's header takes " + bytesText(kProgramHeaderBytes) + ", the file has " +
                bytesText(size);
        return false;
    }
    if (!versionKnown(intAt(bytes, 12), error))
        return false;
    const int32_t count = intAt(bytes, 24);
    if (count < 0) {
        error = "the parameter count is negative (" + std::to_string(count) + ")";
        return false;
    }
    // Ties the parameter count to bytes the file really has, so decodeProgram can't be made to
    // allocate or read beyond them. The total is tested before the size field so that a cut file
    // is reported as truncated.
    if (!sizeMatches(size, programRecordBytes(count), "the header and " + std::to_string(count) + " parameters",
                     error) ||
        !sizeFieldMatches(bytes, size, "the file", error))
        return false;
    // From here on the caller's preset is overwritten, and a bad value found later leaves it half
    // filled. Use it only after a true result.
    preset.kind = Preset::Kind::kProgram;
    preset.uniqueID = intAt(bytes, 16);
    preset.pluginVersion = intAt(bytes, 20);
    preset.parameterCount = count;
    preset.currentProgram = 0;
    preset.programs.assign(1, PresetProgram());
    return decodeProgram(bytes, "", preset.programs[0], error);
}

// The bank header has no parameter count, so it is taken from the first record and then demanded
// of the others. The whole size is settled before the records are walked.
bool decodeBankFile(const uint8_t* bytes, size_t size, Preset& preset, std::string& error)
{
    if (size < kBankHeaderBytes) {
        error = "truncated: a bank file's header takes " + bytesText(kBankHeaderBytes) + ", the file has " +
                bytesText(size);
        return false;
    }
    const int32_t version = intAt(bytes, 12);
    if (!versionKnown(version, error))
        return false;
    const int32_t programs = intAt(bytes, 24);
    if (programs < 0) {
        error = "the program count is negative (" + std::to_string(programs) + ")";
        return false;
    }
    // A version 1 file has no such field, so its first program counts as the current one.
    const int32_t current = version >= 2 ? intAt(bytes, 28) : 0;
    // An empty bank has no valid current program, so the field is not judged there.
    if (programs > 0 && (current < 0 || current >= programs)) {
        error = "the current program is " + std::to_string(current) + ", the bank holds " +
                std::to_string(programs) + " (0 to " + std::to_string(programs - 1) + ")";
        return false;
    }
    int32_t count = 0;
    if (programs > 0) {
        // The first record's count lies beyond the bank header, so that record's header must be
        // complete before it is read.
        if (size < kBankHeaderBytes + kProgramHeaderBytes) {
            error = "truncated: the first program record ends after " + bytesText(size - kBankHeaderBytes);
            return false;
        }
        count = intAt(bytes, kBankHeaderBytes + 24);
        if (count < 0) {
            error = "program 0: the parameter count is negative (" + std::to_string(count) + ")";
            return false;
        }
    }
    // At least the size of a record header, even with no parameters, so the division below can't
    // be by zero.
    const uint64_t record = programRecordBytes(count);
    // Checked before multiplying, so a huge count cannot overflow.
    const std::string what = "the header and " + std::to_string(programs) + " programs of " + std::to_string(count) +
                             " parameters";
    // Asks how many whole records fit. With 1000 bytes after the header and records of 200, five
    // fit and a claim of six is refused. Bytes left over pass here and are caught by the exact
    // test below.
    if ((uint64_t)(size - kBankHeaderBytes) / record < (uint64_t)programs) {
        error = "truncated: " + what + " take more than the file's " + bytesText(size);
        return false;
    }
    if (!sizeMatches(size, kBankHeaderBytes + (uint64_t)programs * record, what, error) ||
        !sizeFieldMatches(bytes, size, "the file", error))
        return false;

    preset.kind = Preset::Kind::kBank;
    preset.uniqueID = intAt(bytes, 16);
    preset.pluginVersion = intAt(bytes, 20);
    preset.parameterCount = count;
    preset.currentProgram = current;
    preset.programs.assign((size_t)programs, PresetProgram());
    for (int32_t p = 0; p < programs; ++p) {
        // Records are found by a fixed stride, which works because each must hold the same number
        // of parameters as the first.
        const uint8_t* at = bytes + kBankHeaderBytes + (size_t)p * record;
        const std::string where = "program " + std::to_string(p) + ": ";
        if (intAt(at, 0) != kChunkMagic || intAt(at, 8) != kProgramMagic) {
            error = where + "not a program record (no 'CcnK' ... 'FxCk')";
            return false;
        }
        // versionKnown doesn't know which record it was given, so the program number is put in
        // front of its message here.
        if (!versionKnown(intAt(at, 12), error)) {
            error = where + error;
            return false;
        }
        if (intAt(at, 16) != preset.uniqueID) {
            error = where + "its unique ID '" + fourCharacters(intAt(at, 16)) + "' is not the bank's '" +
                    fourCharacters(preset.uniqueID) + "'";
            return false;
        }
        if (intAt(at, 24) != count) {
            error = where + "holds " + std::to_string(intAt(at, 24)) + " parameters, program 0 holds " +
                    std::to_string(count);
            return false;
        }
        // The stride is already known to be right, but the record's own size field must agree with
        // it as well.
        if (!sizeFieldMatches(at, (size_t)record, ("program " + std::to_string(p)).c_str(), error) ||
            !decodeProgram(at, where, preset.programs[(size_t)p], error))
            return false;
    }
    return true;
}

void sendProgramName(host::HostedPlugin& plugin, const std::string& name)
{
    // Zero-filled beyond the name, and never longer than hosts promise.
    char buffer[256] = {};
    // Whoever calls this must have selected the program first, as the call carries no program
    // number.
    std::memcpy(buffer, name.data(), std::min(name.size(), (size_t)kVstMaxProgNameLen));
    plugin.dispatch(effSetProgramName, 0, 0, buffer);
}

// The values go to the program now selected, in index order from 0.
void sendValues(host::HostedPlugin& plugin, const PresetProgram& program)
{
    for (size_t i = 0; i < program.values.size(); ++i)
        plugin.setParameter((VstInt32)i, program.values[i]);
}

void selectProgram(host::HostedPlugin& plugin, VstInt32 program)
{
    plugin.dispatch(effBeginSetProgram);
    plugin.setProgram(program);
    plugin.dispatch(effEndSetProgram);
}

// Reads the current program without selecting one. A count of 0 or less gives a program with a
// name and no values. The name is kept whole here and cut to the field when it is encoded.
PresetProgram captureProgram(host::HostedPlugin& plugin, int count)
{
    PresetProgram program;
    program.name = plugin.programName();
    program.values.resize(count > 0 ? (size_t)count : 0);
    for (VstInt32 i = 0; i < count; ++i)
        program.values[(size_t)i] = plugin.getParameter(i);
    return program;
}

} // namespace

std::vector<uint8_t> encodePreset(const Preset& preset)
{
    std::vector<uint8_t> out;
    if (!preset.isBank()) {
        // A program preset without any program still gives a well-formed record, with an empty
        // name and no values.
        const PresetProgram empty;
        encodeProgram(out, preset, preset.programs.empty() ? empty : preset.programs[0]);
        return out;
    }
    size_t size = kBankHeaderBytes;
    for (const PresetProgram& program : preset.programs)
        size += (size_t)programRecordBytes((int32_t)program.values.size());
    out.reserve(size);
    putInt(out, kChunkMagic);
    // The bank's size field covers everything after it, including all the program records.
    putInt(out, (int32_t)(size - 8));
    putInt(out, kBankMagic);
    putInt(out, kBankVersion);
    putInt(out, preset.uniqueID);
    putInt(out, preset.pluginVersion);
    putInt(out, (int32_t)preset.programs.size());
    putInt(out, preset.currentProgram);
    // Fills the rest of the header with zeros, so the first record starts exactly at
    // kBankHeaderBytes, where decodeBankFile looks for it.
    out.resize(kBankHeaderBytes, 0);
    for (const PresetProgram& program : preset.programs)
        encodeProgram(out, preset, program);
    return out;
}

// Looks at the first four bytes, then at twelve, so a foreign file and a cut preset get different
// messages. Only the two kinds that hold parameter values are decoded; the two that hold opaque
// state are recognised just to explain the refusal.
bool decodePreset(const uint8_t* bytes, size_t size, Preset& preset, std::string& error)
{
    if (size < 4 || intAt(bytes, 0) != kChunkMagic) {
        error = "not a VST preset file (it does not begin with 'CcnK')";
        return false;
    }
    if (size < 12) {
        error = "truncated: " + bytesText(size) + " end before the file says what it holds";
        return false;
    }
    const int32_t kind = intAt(bytes, 8);
    if (kind == kProgramMagic)
        return decodeProgramFile(bytes, size, preset, error);
    if (kind == kBankMagic)
        return decodeBankFile(bytes, size, preset, error);
    if (kind == kProgramChunkMagic || kind == kBankChunkMagic)
        error = "it holds a plug-in's own state data ('" + fourCharacters(kind) +
                "'), not parameter values; fxhost reads parameter presets only";
    else
        error = "neither a program ('FxCk') nor a bank ('FxBk') file, but '" + fourCharacters(kind) + "'";
    return false;
}

// The plug-in's version is not compared, so a preset saved by another version fits if the ID and
// counts agree.
bool presetFits(const Preset& preset, const AEffect& effect, std::string& error)
{
    if (preset.uniqueID != effect.uniqueID) {
        error = "it is for the plug-in with unique ID '" + fourCharacters(preset.uniqueID) + "', this one is '" +
                fourCharacters(effect.uniqueID) + "'";
        return false;
    }
    // A bank must match the number of programs exactly: 16 do not fit a plug-in with 32. A single
    // program fits any number.
    if (preset.isBank() && (int64_t)preset.programs.size() != effect.numPrograms) {
        error = "it holds " + std::to_string(preset.programs.size()) + " programs, the plug-in has " +
                std::to_string(effect.numPrograms);
        return false;
    }
    // An empty bank has no record to take a count from, so its 0 is not held against the plug-in.
    if (!preset.programs.empty() && preset.parameterCount != effect.numParams) {
        error = "it holds " + std::to_string(preset.parameterCount) + " parameters per program, the plug-in has " +
                std::to_string(effect.numParams);
        return false;
    }
    return true;
}

bool readPresetFile(const std::string& path, Preset& preset, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open preset " + path;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    // The length is negative when the position can't be told. Checking the limit before the buffer
    // is made keeps a huge file from being read into memory.
    if (length < 0 || (uint64_t)length > kMaxPresetFileBytes) {
        error = "preset " + path + ": " +
                (length < 0 ? std::string("cannot read it") : "too large for a preset file (" +
                                                                  bytesText((uint64_t)length) + ")");
        return false;
    }
    std::vector<uint8_t> bytes((size_t)length);
    // An empty file skips the read and is turned away by decodePreset as not being a preset.
    if (length > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        error = "cannot read preset " + path;
        return false;
    }
    if (!decodePreset(bytes.data(), bytes.size(), preset, error)) {
        error = "preset " + path + ": " + error;
        return false;
    }
    return true;
}

bool readPresetFor(const std::string& path, const AEffect& effect, Preset& preset, std::string& error)
{
    // Decoded into a local copy and handed over only when it fits, so the caller's preset is
    // unchanged after any failure.
    Preset decoded;
    if (!readPresetFile(path, decoded, error))
        return false;
    if (!presetFits(decoded, effect, error)) {
        error = "preset " + path + ": " + error;
        return false;
    }
    preset = std::move(decoded);
    return true;
}

// Nothing is checked here, so the preset should have passed presetFits first. A program preset
// goes into the current program without selecting one; a bank is written program by program, each
// selected before its name and values are sent.
void applyPreset(host::HostedPlugin& plugin, const Preset& preset)
{
    if (!preset.isBank()) {
        if (!preset.programs.empty()) {
            sendProgramName(plugin, preset.programs[0].name);
            sendValues(plugin, preset.programs[0]);
        }
        return;
    }
    for (size_t p = 0; p < preset.programs.size(); ++p) {
        selectProgram(plugin, (VstInt32)p);
        sendProgramName(plugin, preset.programs[p].name);
        sendValues(plugin, preset.programs[p]);
    }
    // The loop leaves the last program selected, so the bank's own choice is restored at the end.
    if (!preset.programs.empty())
        selectProgram(plugin, preset.currentProgram);
}

// For a bank this walks the plug-in through its programs, so it changes the selection while it
// runs. For a single program it only reads.
Preset capturePreset(host::HostedPlugin& plugin, Preset::Kind kind, int programs, int parameters)
{
    AEffect* effect = plugin.effect();
    Preset preset;
    preset.kind = kind;
    preset.uniqueID = effect->uniqueID;
    preset.pluginVersion = effect->version;
    preset.parameterCount = parameters > 0 ? parameters : 0;
    if (kind == Preset::Kind::kProgram) {
        preset.programs.push_back(captureProgram(plugin, parameters));
        return preset;
    }
    // Must be read before the loop below moves the selection. A number outside the bank is saved
    // as 0, since decodeBankFile would refuse a file with such a current program.
    const VstInt32 current = plugin.program();
    const VstInt32 count = programs > 0 ? programs : 0;
    preset.currentProgram = current >= 0 && current < count ? current : 0;
    for (VstInt32 p = 0; p < count; ++p) {
        selectProgram(plugin, p);
        preset.programs.push_back(captureProgram(plugin, parameters));
    }
    // Puts back the program that was current, or selects program 0 if the reported number was out
    // of range.
    if (count > 0)
        selectProgram(plugin, preset.currentProgram);
    return preset;
}

} // namespace fxhost
