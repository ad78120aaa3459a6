// fxhost preset save PLUGIN FILE.fxp|FILE.fxb [options] and fxhost preset show FILE:
// the plug-in's programs as VST 2 preset files, and what such a file holds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "OutputFiles.h"
#include "PluginSession.h"
#include "ParameterText.h"
#include "PresetFile.h"

namespace fxhost {

namespace {

const char* const kUsage = "preset: usage: fxhost preset save PLUGIN FILE.fxp|FILE.fxb [--program N] [--preset FILE] "
                           "[--set NAME_OR_INDEX=VALUE ...] | fxhost preset show FILE [PLUGIN]";

// The length test comes first because the subtraction would wrap on a shorter text. "Lead.FXP"
// matches ".fxp", but "fxp" is too short to.
bool endsWithIgnoringCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && equalsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// argv[0] is the word "save", so the arguments start at 1. Options and paths may come in any
// order. The arguments and the file ending are checked before the plug-in is loaded, so a usage
// error costs nothing.
int saveCommand(int argc, char** argv)
{
    SessionOptions options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        // The loop counter is passed by reference so that an option whose value is a separate
        // argument can move past it.
        if (parseSessionOption(i, argc, argv, options, error)) {
            if (!error.empty())
                return report(kExitUsage, "preset save: " + error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has length 1 and so counts as a path, not as an option.
            return report(kExitUsage, "preset save: unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        return report(kExitUsage, kUsage);
    const std::string& pluginPath = positional[0];
    const std::string& outputPath = positional[1];
    Preset::Kind kind;
    if (endsWithIgnoringCase(outputPath, ".fxp"))
        kind = Preset::Kind::kProgram;
    else if (endsWithIgnoringCase(outputPath, ".fxb"))
        kind = Preset::Kind::kBank;
    else
        return report(kExitUsage, "preset save: " + outputPath +
                                      " must end in .fxp (the current program) or .fxb (a bank of every program)");

    PluginSession session;
    std::string error;
    if (!session.open(pluginPath, options, error) || !session.configure(options, 44100.0, error))
        return report(kExitFailure, error);
    AEffect* effect = session.effect();
    // Only a bank needs programs. A plug-in with none can still be saved as .fxp, because that
    // takes its present name and values without selecting anything.
    if (kind == Preset::Kind::kBank && session.programCount() <= 0)
        return report(kExitFailure, pluginPath + ": the plug-in has no programs to save as a bank");
    if (effect->flags & effFlagsProgramChunks)
        std::fprintf(stderr, "fxhost: note: the plug-in keeps its state in its own data; the file holds only its "
                             "parameter values\n");
    // Taken after configure, so the file holds the state that the program, preset and settings
    // options produced. The counts are those kept by open.
    const Preset preset = capturePreset(session.plugin(), kind, session.programCount(), session.parameterCount());
    if (!writeFileWhole(outputPath, encodePreset(preset), error))
        return report(kExitFailure, error);
    // The other branch may read programs[0] because capturePreset puts exactly one program in a
    // program preset.
    if (preset.isBank())
        std::printf("saved a bank of %d programs of %d parameters (current program %d) to %s\n",
                    (int)preset.programs.size(), (int)preset.parameterCount, (int)preset.currentProgram,
                    outputPath.c_str());
    else
        std::printf("saved program %d \"%s\" (%d parameters) to %s\n", (int)session.plugin().program(),
                    printable(preset.programs[0].name).c_str(), (int)preset.parameterCount, outputPath.c_str());
    return kExitOk;
}

// argv[0] is the word "show", so argc is 2 with a file alone and 3 with a plug-in as well. The
// file is decoded first, and a bad one is reported without loading the plug-in.
int showCommand(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-'))
        return report(kExitUsage, kUsage);
    Preset preset;
    std::string error;
    if (!readPresetFile(argv[1], preset, error))
        return report(kExitFailure, error);
    // With the plug-in: each value as it shows it, the parameter's name beside it.
    PluginSession session;
    // Without a plug-in argument the session stays unopened, and nothing below may use it.
    if (argc == 3) {
        if (!session.open(argv[2], error) || !session.configure(SessionOptions(), 44100.0, error))
            return report(kExitFailure, error);
        // The values are sent by index further down, so a preset with another parameter count must
        // be turned away here.
        if (!presetFits(preset, *session.effect(), error))
            return report(kExitFailure, std::string("preset ") + argv[1] + ": " + error);
    }
    // Padded to 17 characters, the width of the labels below, so the values line up.
    std::printf("%-17s%s\n", preset.isBank() ? "bank:" : "program:", argv[1]);
    std::printf("unique ID:       '%s' 0x%08X\n", fourCharacters(preset.uniqueID).c_str(), (unsigned)preset.uniqueID);
    std::printf("plug-in version: %d\n", (int)preset.pluginVersion);
    if (preset.isBank())
        std::printf("programs:        %d, current %d\n", (int)preset.programs.size(), (int)preset.currentProgram);
    std::printf("parameters:      %d per program\n", (int)preset.parameterCount);
    for (size_t p = 0; p < preset.programs.size(); ++p) {
        const PresetProgram& program = preset.programs[p];
        std::printf("%4d  \"%s\"\n", (int)p, printable(program.name).c_str());
        if (argc == 3) {
            for (size_t i = 0; i < program.values.size(); ++i) {
                host::HostedPlugin& plugin = session.plugin();
                // The plug-in can only show a value it holds, so each one is set before its text
                // is asked for. No program is selected: every program of a bank is written over
                // the current one in turn, which changes this session's plug-in but not the file.
                plugin.setParameter((VstInt32)i, program.values[i]);
                const std::string name = "\"" + printable(trim(plugin.parameterName((VstInt32)i))) + "\"";
                std::printf("      %4d  %-26s %-12s %s\n", (int)i, name.c_str(),
                            shortestText(program.values[i]).c_str(), shownText(plugin, (int)i).c_str());
            }
            continue;
        }
        // Eight values to a line: the first gets the indent, the ninth a new line and the indent,
        // the others a space. Ten values make a line of eight and a line of two.
        for (size_t i = 0; i < program.values.size(); ++i)
            std::printf("%s%s", i % 8 == 0 ? (i ? "\n      " : "      ") : " ", shortestText(program.values[i]).c_str());
        if (!program.values.empty())
            std::printf("\n");
    }
    return kExitOk;
}

} // namespace

// Passes the arguments on without the first, so each subcommand finds its own word at argv[0].
int presetCommand(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "save")
        return saveCommand(argc - 1, argv + 1);
    if (argc >= 2 && std::string(argv[1]) == "show")
        return showCommand(argc - 1, argv + 1);
    return report(kExitUsage, kUsage);
}

} // namespace fxhost
