// fxhost info PLUGIN [--programs]: what a host learns about a plug-in.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "Commands.h"
#include "PluginSession.h"
#include "platform/HostSystem.h"

namespace fxhost {

namespace {

std::string orNone(const std::string& text)
{
    return text.empty() ? "(none)" : printable(text);
}

// Names the set bits in table order, separated by blanks. With hasEditor as bit 0x1 and
// canReplacing as 0x10, flags of 0x11 read "hasEditor canReplacing".
std::string flagNames(VstInt32 flags)
{
    static const struct {
        VstInt32 bit;
        const char* name;
    } kFlags[] = {
        {effFlagsHasEditor, "hasEditor"},          {effFlagsCanMono, "canMono"},
        {effFlagsCanReplacing, "canReplacing"},    {effFlagsProgramChunks, "programChunks"},
        {effFlagsIsSynth, "isSynth"},              {effFlagsNoSoundInStop, "noSoundInStop"},
        {effFlagsCanDoubleReplacing, "canDoubleReplacing"},
    };
    std::string text;
    VstInt32 known = 0;
    for (const auto& flag : kFlags) {
        known |= flag.bit;
        if (flags & flag.bit)
            text += std::string(text.empty() ? "" : " ") + flag.name;
    }
    // Bits outside the table are shown together as one hexadecimal number, so a flag without a
    // name here still appears in the listing. The table loop has to finish first, since it gathers
    // the known bits.
    if (flags & ~known) {
        char other[32];
        std::snprintf(other, sizeof other, "%sother 0x%X", text.empty() ? "" : " ", (unsigned)(flags & ~known));
        text += other;
    }
    return text.empty() ? "none" : text;
}

// The category number is the index into the table, so the order of the names matters and a new one
// belongs at the end. A negative number, or 12 and above, reads "other".
const char* categoryName(VstIntPtr category)
{
    static const char* const kNames[] = {"unknown",    "effect",     "synth",       "analysis",
                                         "mastering",  "spacializer", "room fx",    "surround fx",
                                         "restoration", "offline process", "shell", "generator"};
    return category >= 0 && category < (VstIntPtr)(sizeof kNames / sizeof kNames[0]) ? kNames[category] : "other";
}

} // namespace

// Reads the arguments, opens and configures one session, then prints from it. Mistakes in the
// arguments return kExitUsage before any plug-in is loaded; a plug-in that cannot be opened or
// configured returns kExitFailure.
int infoCommand(int argc, char** argv)
{
    std::string path;
    bool programsOnly = false;
    SessionOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string error;
        // Session options are tried first. A true result means the argument was one of them, and a
        // filled error then means it was recognised but cannot be used, so both have to be
        // checked.
        if (parseSessionOption(i, argc, argv, options, error)) {
            if (!error.empty())
                return report(kExitUsage, "info: " + error);
        } else if (arg == "--programs")
            programsOnly = true;
        else if (arg.size() > 1 && arg[0] == '-')
            return report(kExitUsage, "info: unknown option " + arg);
        else if (path.empty())
            path = arg;
        else
            return report(kExitUsage, "info: one plug-in at a time (extra argument '" + arg + "')");
    }
    if (path.empty())
        return report(kExitUsage, "info: usage: fxhost info PLUGIN [--programs] [--program N|NAME] [--preset FILE] "
                                  "[--set NAME_OR_INDEX=VALUE ...]");

    PluginSession session;
    std::string error;
    // The order matters: configure runs only on a session that opened, and everything below is
    // read after it, so the listing describes the configured plug-in.
    if (!session.open(path, options, error) || !session.configure(options, 44100.0, error))
        return report(kExitFailure, error);
    host::HostedPlugin& plugin = session.plugin();
    AEffect* e = session.effect();

    const std::vector<std::string> programs = session.programNames();
    // This form prints just the number, a tab and the name on each line, with no quotes or
    // headings, so that other programs can split it easily. It has to return before the full
    // listing begins.
    if (programsOnly) {
        for (size_t p = 0; p < programs.size(); ++p)
            std::printf("%d\t%s\n", (int)p, printable(programs[p]).c_str());
        return kExitOk;
    }

    std::printf("plug-in:       %s\n", path.c_str());
    std::printf("name:          %s\n", orNone(plugin.effectName()).c_str());
    std::printf("vendor:        %s\n", orNone(plugin.vendorString()).c_str());
    std::printf("product:       %s\n", orNone(plugin.productString()).c_str());
    std::printf("unique ID:     '%s' 0x%08X\n", fourCharacters(e->uniqueID).c_str(), (unsigned)e->uniqueID);
    std::printf("version:       %d (vendor version %ld)\n", (int)e->version,
                (long)plugin.dispatch(effGetVendorVersion));
    std::printf("VST version:   %ld\n", (long)plugin.dispatch(effGetVstVersion));
    std::printf("flags:         0x%08X %s\n", (unsigned)e->flags, flagNames(e->flags).c_str());
    std::printf("channels:      %d in, %d out\n", e->numInputs, e->numOutputs);
    // Kept in a variable so that the plug-in is asked once and the number and its name come from
    // the same answer.
    const VstIntPtr category = plugin.dispatch(effGetPlugCategory);
    std::printf("category:      %ld (%s)\n", (long)category, categoryName(category));
    std::printf("initial delay: %d frames\n", (int)e->initialDelay);
    const VstIntPtr tail = plugin.dispatch(effGetTailSize);
    // Two small values are answers rather than lengths: 0 means the plug-in gives no tail size and
    // 1 means it has no tail. Anything else is printed as frames, so 44100 reads "44100 frames".
    std::printf("tail size:     %ld%s\n", (long)tail,
                tail == 0 ? " (not said)" : tail == 1 ? " (none)" : " frames");
    const auto resource = platform::versionResource(path);
    // The heading is left out when the file has no version resource, and the loop below then
    // prints nothing.
    if (!resource.empty())
        std::printf("version resource:\n");
    for (const auto& entry : resource)
        std::printf("  %-24s %s\n", entry.first.c_str(), printable(entry.second).c_str());

    std::printf("programs:      %d, current %d\n", session.programCount(), (int)plugin.program());
    for (size_t p = 0; p < programs.size(); ++p)
        std::printf("  %4d  \"%s\"\n", (int)p, printable(programs[p]).c_str());

    std::printf("parameters:    %d\n", session.parameterCount());
    if (session.parameterCount() > 0)
        std::printf("  %4s  %-26s %-12s %-14s %s\n", "#", "name", "label", "display", "value");
    for (int i = 0; i < session.parameterCount(); ++i) {
        // The quotes show leading, trailing or missing characters in the plug-in's text. They are
        // added before printing so that the column width counts them too and the columns stay
        // aligned.
        const std::string name = "\"" + printable(plugin.parameterName(i)) + "\"";
        const std::string label = "\"" + printable(plugin.parameterLabel(i)) + "\"";
        const std::string display = "\"" + printable(plugin.parameterDisplay(i)) + "\"";
        std::printf("  %4d  %-26s %-12s %-14s %.6f\n", i, name.c_str(), label.c_str(), display.c_str(),
                    (double)plugin.getParameter(i));
    }
    return kExitOk;
}

} // namespace fxhost
