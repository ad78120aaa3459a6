// lv2ttl: writes the Turtle files of a plug-in's LV2 bundle from the built
// plug-in itself. It loads the VST 2 library as a host does, with the pins
// answered as the LV2 wrapper answers them, and describes the ports the
// wrapper gives that plug-in (shell/lv2/Lv2Ports.h), its names and defaults,
// and one preset per program.
//
//   lv2ttl VST_LIBRARY BUNDLE_DIR --name NAME --binary FILE --class CLASS [--ui]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/loader/PluginHost.h"
#include "shell/lv2/Lv2Ports.h"

using namespace shell::lv2;

namespace {

const char kUsage[] = "usage: lv2ttl VST_LIBRARY BUNDLE_DIR --name NAME --binary FILE --class CLASS [--ui]\n";

// The library and the bundle directory come from the two positional arguments. All five texts are
// required; only ui may be left out.
struct Options {
    std::string library, bundle, name, binary, lv2Class;
    bool ui = false;
};

// values[i] belongs to parameter i, the same index the port symbols are made from.
struct Program {
    std::string name;
    std::vector<float> values;
};

// Everything the three writers need, gathered while the plug-in is loaded, so that no file is
// written with plug-in code still in the process. parameterNames and defaults hold one entry per
// parameter of the layout, programs one per program, and the writers index them on that footing.
struct Description {
    std::string uri, name, vendor, lv2Class, binary;
    bool ui = false;
    PortLayout layout;
    std::vector<std::string> parameterNames;
    std::vector<float> defaults;
    VstInt32 currentProgram = 0;
    std::vector<Program> programs;
};

// Strips spaces and tabs only. For "  Gain\t" first is 2 and last is 5, so four characters are
// kept; a text of nothing but blanks has no first and gives an empty string, which describe()
// takes as no name.
std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// A Turtle string: what a plug-in writes is outside input, so only printable ASCII passes as itself.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c >= 0x20 && c < 0x7f) {
            out += (char)c;
        } else {
            // Works byte by byte, so a character that takes two bytes in UTF-8 comes out as two
            // question marks.
            out += '?';
        }
    }
    return out + "\"";
}

// Nine significant digits: a 32-bit float comes back as the same float.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", (double)value);
    std::string out = text;
    // A bare 1 would be an integer in Turtle, so it becomes 1.0. Values such as 0.5 or 1e-05
    // already read as non-integers and stay as they are.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

// Runs the plug-in once through and copies what it says into d. The order matters: defaults and
// the current program are read from the fresh instance before the program loop changes both.
bool describe(const Options& options, Description& d, std::string& error)
{
    host::PluginLibrary library;
    if (!library.load(options.library)) {
        error = library.error();
        return false;
    }
    host::HostState state;
    // Set before the instance exists, because a plug-in may ask about its pins while it is being
    // created, and the answers can affect the ports it reports.
    state.connectedInputs = kChannels;
    state.connectedOutputs = kChannels;
    // Declared after library, so it is destroyed first: the effect is closed while its code is
    // still loaded. Swapping the two would call into an unloaded library.
    host::HostedPlugin plugin(state);
    if (!plugin.create(library)) {
        error = plugin.error();
        return false;
    }
    AEffect* effect = plugin.effect();
    plugin.open();
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(1024);

    d.uri = pluginUri(options.name);
    const std::string effectName = trimmed(plugin.effectName());
    d.name = effectName.empty() ? options.name : effectName;
    d.vendor = trimmed(plugin.vendorString());
    d.lv2Class = options.lv2Class;
    d.binary = options.binary;
    // The switch alone is not enough: without an editor in the plug-in, no UI is described.
    d.ui = options.ui && (effect->flags & effFlagsHasEditor);
    d.layout = PortLayout(effect);
    for (VstInt32 i = 0; i < d.layout.parameters; ++i) {
        const std::string name = trimmed(plugin.parameterName(i));
        // Numbered from 1 for people: an unnamed parameter 0 becomes "Parameter 1".
        d.parameterNames.push_back(name.empty() ? "Parameter " + std::to_string(i + 1) : name);
        d.defaults.push_back(plugin.getParameter(i));
    }
    // Has to be read before the loop below, which leaves the last program selected. Nothing puts
    // the program back, as the instance is discarded on return.
    d.currentProgram = plugin.program();
    for (VstInt32 p = 0; p < d.layout.programs; ++p) {
        // The name and the values are read for the current program only, so each program has to be
        // selected before it is asked about.
        plugin.setProgram(p);
        Program program;
        program.name = trimmed(plugin.programName());
        if (program.name.empty())
            program.name = "Program " + std::to_string(p + 1);
        for (VstInt32 i = 0; i < d.layout.parameters; ++i)
            program.values.push_back(plugin.getParameter(i));
        d.programs.push_back(program);
    }
    return true;
}

// Heads all three files. Any prefix the writers use has to be declared here, or a Turtle parser
// rejects the file.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The manifest is what LV2 hosts read first: it names the plug-in, its presets and its UI, and
// rdfs:seeAlso points to the file with the details. The file names are relative to the bundle
// directory.
std::string manifest(const Description& d, const std::string& pluginFile)
{
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << d.uri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << d.binary << "> ;\n    rdfs:seeAlso <"
        << pluginFile << "> .\n";
    // presets() builds the same address from the same index, which is what ties an entry here to
    // its body there.
    for (size_t p = 0; p < d.programs.size(); ++p)
        out << "\n<" << presetUri(d.uri, (VstInt32)p) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << d.uri
            << "> ;\n    rdfs:seeAlso <presets.ttl> .\n";
    if (d.ui)
        out << "\n<" << uiUri(d.uri) << ">\n    a ui:X11UI ;\n    ui:binary <" << d.binary << "> ;\n    rdfs:seeAlso <"
            << pluginFile << "> .\n";
    return out.str();
}

// Writes only the opening of a port and leaves the bracket open after a semicolon; the caller adds
// default, minimum and maximum and closes it. The name passes through quoted() because the plug-in
// may have supplied it, while the symbol is written as it is.
void controlPort(std::ostringstream& out, VstInt32 index, const std::string& symbol, const std::string& name)
{
    out << "[\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << index << " ;\n        lv2:symbol \""
        << symbol << "\" ;\n        lv2:name " << quoted(name) << " ;\n";
}

std::string pluginDescription(const Description& d)
{
    const PortLayout& l = d.layout;
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << d.uri << ">\n    a lv2:Plugin , lv2:" << d.lv2Class << " ;\n    doap:name " << quoted(d.name)
        << " ;\n";
    if (!d.vendor.empty())
        out << "    doap:maintainer [ foaf:name " << quoted(d.vendor) << " ] ;\n"; // hosts show it as the maker
    out << "    lv2:optionalFeature lv2:hardRTCapable , lv2:isLive , urid:map , opts:options ;\n"
           "    lv2:extensionData state:interface ;\n";
    if (d.ui)
        out << "    ui:ui <" << uiUri(d.uri) << "> ;\n";
    out << "    lv2:port ";
    // All ports are objects of one lv2:port statement, parted by commas. Any group below may be
    // empty, so the comma goes before every port except the first one written, whichever group
    // that is in.
    bool first = true;
    auto next = [&] {
        if (!first)
            out << " , ";
        first = false;
    };
    // Port indices and symbols come from the layout helpers, and only the label is counted from 1:
    // channel 0 is shown as "In 1".
    for (VstInt32 c = 0; c < l.inputs; ++c) {
        next();
        out << "[\n        a lv2:InputPort , lv2:AudioPort ;\n        lv2:index " << l.input(c)
            << " ;\n        lv2:symbol \"" << inputSymbol(c) << "\" ;\n        lv2:name \"In " << c + 1
            << "\"\n    ]";
    }
    for (VstInt32 c = 0; c < l.outputs; ++c) {
        next();
        out << "[\n        a lv2:OutputPort , lv2:AudioPort ;\n        lv2:index " << l.output(c)
            << " ;\n        lv2:symbol \"" << outputSymbol(c) << "\" ;\n        lv2:name \"Out " << c + 1
            << "\"\n    ]";
    }
    if (l.timePort) {
        next();
        out << "[\n        a lv2:InputPort , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
               "        atom:supports time:Position ;\n        lv2:designation lv2:control ;\n"
               "        lv2:portProperty lv2:connectionOptional ;\n        lv2:index "
            << l.time() << " ;\n        lv2:symbol \"" << kTimeSymbol << "\" ;\n        lv2:name \"Time\"\n    ]";
    }
    if (l.programPort()) {
        // Moved by the presets, together with the program's values; not a control of its own.
        next();
        controlPort(out, l.program(), kProgramSymbol, "Program");
        // Program numbers start at 0, so 16 programs give a maximum of 15. The last line ends
        // without a semicolon, since each scale point brings its own in front and there may be
        // none.
        out << "        lv2:portProperty lv2:integer , lv2:enumeration , pprops:notOnGUI , pprops:notAutomatic ;\n"
               "        lv2:default "
            << d.currentProgram << " ;\n        lv2:minimum 0 ;\n        lv2:maximum " << l.programs - 1;
        for (size_t p = 0; p < d.programs.size(); ++p)
            out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(d.programs[p].name) << " ; rdf:value " << p
                << " ]";
        out << "\n    ]";
    }
    for (VstInt32 i = 0; i < l.parameters; ++i) {
        next();
        controlPort(out, l.parameter(i), parameterSymbol(i), d.parameterNames[i]);
        // VST 2 parameters run from 0 to 1, so every port has the same range and only the default
        // differs.
        out << "        lv2:default " << number(d.defaults[i])
            << " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0\n    ]";
    }
    out << " .\n";
    // The UI is a subject of its own, so it can only start after the full stop that ends the
    // plug-in's statement. instance-access is required: the UI is handed the running plug-in
    // instance, which ties it to the same process.
    if (d.ui)
        out << "\n<" << uiUri(d.uri)
            << ">\n    a ui:X11UI ;\n"
               "    lv2:requiredFeature <http://lv2plug.in/ns/ext/instance-access> , ui:parent ;\n"
               "    lv2:optionalFeature ui:idleInterface , ui:resize , ui:touch , ui:noUserResize ;\n"
               "    lv2:extensionData ui:idleInterface , ui:resize .\n";
    return out.str();
}

std::string presets(const Description& d)
{
    std::ostringstream out;
    out << kPrefixes;
    for (size_t p = 0; p < d.programs.size(); ++p) {
        const Program& program = d.programs[p];
        // Each preset sets the program port as well as the parameters. The appended .0 makes the
        // program number a decimal like the other values: program 3 is written as 3.0.
        out << "<" << presetUri(d.uri, (VstInt32)p) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << d.uri
            << "> ;\n    rdfs:label " << quoted(program.name) << " ;\n    lv2:port [\n        lv2:symbol \""
            << kProgramSymbol << "\" ;\n        pset:value " << p << ".0\n    ]";
        // The symbols have to match those in pluginDescription(), because a host finds the port to
        // set by its symbol; both take them from parameterSymbol().
        for (size_t i = 0; i < program.values.size(); ++i)
            out << " , [\n        lv2:symbol \"" << parameterSymbol((VstInt32)i) << "\" ;\n        pset:value "
                << number(program.values[i]) << "\n    ]";
        out << " .\n\n";
    }
    return out.str();
}

// Whole or not at all: written next to its place, then renamed.
bool writeWhole(const std::string& path, const std::string& text, std::string& error)
{
    // In the same directory as the target, so the rename stays within one file system and needs no
    // copying.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // Flushed before the test, because a full disk may only show once the buffered text is
        // written out. The block ends before the rename so that the file is closed by then.
        file.flush();
        if (!file) {
            error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool parse(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not see it again. It fails
        // at the end of the line, but accepts a value that starts with a dash: "--name -x" gives
        // the name "-x".
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--name") {
            if (!value(options.name))
                return false;
        } else if (arg == "--binary") {
            if (!value(options.binary))
                return false;
        } else if (arg == "--class") {
            if (!value(options.lv2Class))
                return false;
        } else if (arg == "--ui") {
            options.ui = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // An unknown switch fails the whole parse instead of being taken for a path.
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    // An empty value counts as a missing one, so --name "" is refused too.
    if (positional.size() != 2 || options.name.empty() || options.binary.empty() || options.lv2Class.empty())
        return false;
    options.library = positional[0];
    options.bundle = positional[1];
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Exit status 2 stands for a wrong command line, 1 for a plug-in that could not be described
    // or a file that could not be written.
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Description d{};
    std::string error;
    if (!describe(options, d, error)) {
        std::fprintf(stderr, "lv2ttl: %s\n", error.c_str());
        return 1;
    }
    const std::string pluginFile = options.name + ".ttl";
    // The manifest goes last, and the chain stops at the first failure, so a new manifest is put
    // in place only after the files it points to. The bundle directory must exist already, as
    // nothing here creates it.
    if (!writeWhole(options.bundle + "/" + pluginFile, pluginDescription(d), error) ||
        !writeWhole(options.bundle + "/presets.ttl", presets(d), error) ||
        !writeWhole(options.bundle + "/manifest.ttl", manifest(d, pluginFile), error)) {
        std::fprintf(stderr, "lv2ttl: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
