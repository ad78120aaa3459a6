// fxhost: a command-line VST 2 host for the suite's plug-ins and anyone else's.
#include <cstdio>
#include <cstring>
#include <string>

#include "AudioFile.h"
#include "CommandLine.h"
#include "Commands.h"
#include "CrashReport.h"
#include "EditorCommand.h"

namespace {

// One string joined from adjacent literals, so each line needs its own \n. It is printed with
// fputs, not as a printf format, so a percent sign would need no doubling. Defaults and limits
// quoted here, such as 512 frames per block or 600 seconds of tail, are plain text: nothing ties
// them to the code that applies them, and a change there has to be repeated here. A new command
// needs both a paragraph here and a branch in main().
const char* const kHelp =
    "fxhost: a command-line host for VST 2 plug-ins (.so on Linux, .dll on Windows)\n"
    "\n"
    "  fxhost info PLUGIN [--programs] [--program N|NAME] [--preset FILE] [--set ...]\n"
    "      identity, flags, channels, category, tail size, programs and every parameter with\n"
    "      the text it shows after the options (--programs: only \"NUMBER<tab>NAME\" per program)\n"
    "  fxhost render PLUGIN IN OUT [options]\n"
    "  fxhost render PLUGIN IN... --out-dir DIR [--jobs N] [options]\n"
    "      processes audio files (Linux: what libsndfile reads; Windows: WAV of 16/24/32-bit\n"
    "      integers or 32-bit floats) into files with the plug-in's output count, each whole\n"
    "      or not at all; OUT may be a link (its target is replaced), a device or a FIFO, never\n"
    "      an input. With --out-dir, each IN (a folder: its .wav .aif .aiff .aifc .flac .ogg\n"
    "      .oga files) gives DIR/NAME.EXT, N at a time (default: one per core), each through\n"
    "      its own instance; the exit status is the number of files that failed (at most 125)\n"
    "        --program N|NAME         program to select first, by number or name\n"
    "        --preset FILE            load a .fxp (into the program) or .fxb (all programs) first\n"
    "        --set NAME_OR_INDEX=V    a normalised value 0..1, or a text as the plug-in shows it\n"
    "                                 (e.g. Mid=6, \"Mid Freq\"=1000); by name or index, repeatable\n"
    "        --tail auto|S            after the input, S seconds more (0 to 600), or by default\n"
    "                                 until the output stays below -90 dBFS for 0.2 s (at most\n"
    "                                 60 s; none for plug-ins whose tail-size answer is 1)\n"
    "        --format wav|wavex|aiff|flac|ogg   default: OUT's extension (WAV without one)\n"
    "        --bits 16|24|32f         sample size (default 32f; FLAC 24); TPDF dither below 32f\n"
    "        --rate R                 sample rate told to the plug-in and written to OUT\n"
    "                                 (default: the file's; no resampling)\n"
    "        --block N                frames per processing call (default 512)\n"
    "        --tempo BPM              tempo in the host's time information (default 120)\n"
    "        --pins IN,OUT            input and output pins the host reports connected\n"
    "                                 (default 2,2 as a stereo track; 'all' answers every pin\n"
    "                                 connected; plug-ins may size themselves by it)\n"
    "        --accumulate             use the accumulating process call on cleared outputs\n"
    "      warnings: a file shorter than its header says, a --rate other than the file's,\n"
    "      samples beyond +-1.0 clipped in an integer format\n"
    "  fxhost bench PLUGIN [--program N] [--preset FILE] [--set ...] [--block N] [--rate R] [--seconds S]\n"
    "               [--runs N] [--warm-up S] [--tail S] [--pins IN,OUT]\n"
    "               [--instances N | --vs OTHER [--vs-program N] [--vs-preset FILE] [--vs-set ...] [--vs-pins IN,OUT]\n"
    "                [--vs-block N]]\n"
    "      throughput on generated stereo noise: frames/s and real-time factor, median of\n"
    "      N runs (default 7) of S seconds of audio (default 10) after a warm-up; with --vs\n"
    "      the two plug-ins alternate and the time ratio is printed pair by pair; then the\n"
    "      memory one more instance of each takes (without fxhost's own buffers for it);\n"
    "      --warm-up S: seconds of audio before the timed runs (default: one run);\n"
    "      --tail S: S seconds of silence after each run, timed on their own; --instances N:\n"
    "      one instance alternates with N run in turn, cost per instance over one's;\n"
    "      --vs-block N: the other plug-in in blocks of N frames (by default the same as A's)\n"
    "  fxhost editor PLUGIN --png FILE [--program N] [--preset FILE] [--set ...] [STEP ...]\n"
    "      opens the plug-in's editor (where the build has one), plays mouse steps such as\n"
    "      --click X,Y or --drag X1,Y1:X2,Y2 and saves what the window shows\n"
    "      (fxhost editor alone lists the steps)\n"
    "  fxhost preset save PLUGIN FILE.fxp [--program N] [--preset FILE] [--set ...]\n"
    "  fxhost preset save PLUGIN FILE.fxb [--program N] [--preset FILE] [--set ...]\n"
    "      saves the current program (.fxp) or every program (.fxb bank) as a VST 2 preset\n"
    "      file of parameter values, after the options have been applied\n"
    "  fxhost preset show FILE [PLUGIN]\n"
    "      what a .fxp or .fxb file holds: unique ID, programs, names and values (with the\n"
    "      plug-in: each parameter's name and the text it shows for the value)\n"
    "  fxhost plot PLUGIN --png FILE [--impulse [--db]] [--data FILE] [--program N] [--preset FILE]\n"
    "              [--set ...] [--rate R] [--block N] [--pins IN,OUT] [--length S] [--size WxH] [--title T]\n"
    "      measures the plug-in with an impulse at -20 dBFS into its inputs (a stereo pair\n"
    "      unless --pins says otherwise) and draws the magnitude response (dB over a log\n"
    "      frequency scale, 20 Hz to 20 kHz) or, with --impulse, the impulse response over\n"
    "      time (--db: its level in dB); --data writes the plotted points as text columns;\n"
    "      --length S measures S seconds (up to 600); a measurement keeps at most 16777216\n"
    "      samples (frames x outputs measured: 190 s of a stereo output at 44.1 kHz)\n"
    "  fxhost check PLUGIN [--level 1-5] [--seed S] [--only NAME,...] [--editor] [--timeout S]\n"
    "               [--report FILE.json]\n"
    "      validates any VST 2 plug-in: each check in a process of its own with a watchdog,\n"
    "      in rising levels (default 3); pass / warn / fail per check, every finding in the\n"
    "      JSON report; exit status 0 only when nothing failed (fxhost check --list: the checks)\n"
    "\n"
    "  fxhost --version\n"
    "      the version, the system and the build type\n"
    "\n"
    "Examples:\n"
    "  fxhost info plugins/Vandrelizer.so\n"
    "  fxhost render plugins/Vandrelizer.so in.wav out.wav --program 3 --set Drive=0.8\n"
    "  fxhost render plugins/reverb.so dry/ --out-dir wet/ --program Hall --format flac --bits 24\n"
    "  fxhost render plugins/VandrelEQ.so in.flac out.wav --set Mid=6 --set \"Mid Freq\"=1000 --bits 16\n"
    "  fxhost bench plugins/Vandrelizer.so --vs /usr/lib/vst/ZamAutoSat-vst.so\n"
    "  fxhost editor plugins/VandrelEQ.so --png eq.png --program 3\n"
    "  fxhost preset save plugins/VandrelEQ.so vox.fxp --program 3 --set \"Mid Freq\"=0.4\n"
    "  fxhost preset save plugins/Polytap.so all.fxb\n"
    "  fxhost render plugins/VandrelEQ.so in.wav out.wav --preset vox.fxp\n"
    "  fxhost plot plugins/VandrelEQ.so --png vox.png --preset vox.fxp\n"
    "  fxhost plot plugins/reverb.so --png hall.png --program 4 --impulse --db\n"
    "  fxhost check plugins/reverb.so --level 5 --editor --report reverb-check.json\n"
    "\n"
    "Exit status: 0 done, 1 the plug-in or a file failed, 2 bad command line (a batch:\n"
    "the number of files that failed); errors are one line on stderr.\n";

} // namespace

int main(int argc, char** argv)
{
    // Must come before argv[1] is used: without arguments that entry is a null pointer, from which
    // no std::string can be built.
    if (argc < 2) {
        // A call without a command counts as a usage error, so the help goes to stderr and a pipe
        // reading stdout gets nothing.
        std::fputs(kHelp, stderr);
        return fxhost::kExitUsage;
    }
    // Comes before the dispatch so that it has run by the time a command starts to work with a
    // plug-in.
    fxhost::reportCrashes();
    // As a std::string, the word is compared by its text below; comparing the char pointers with
    // == would compare addresses.
    const std::string command = argv[1];
    // Looks at the first argument only. In "fxhost render --help" the option goes to renderCommand
    // like any other argument.
    if (command == "--help" || command == "-h" || command == "help") {
        // Help that was asked for is a normal result: stdout, so that it can be paged or searched,
        // and a success status.
        std::fputs(kHelp, stdout);
        return fxhost::kExitOk;
    }
    if (command == "--version") {
        // The macros are passed for %s, so each must expand to a C string. The string from
        // audioLibrary() lasts until the whole printf call is done, which keeps its c_str() valid
        // while it is printed.
        std::printf("fxhost %s (Vandrel suite) for %s, %s build; audio files: %s\n", VANDREL_VERSION, VANDREL_SYSTEM,
                    VANDREL_BUILD_TYPE, fxhost::audioLibrary().c_str());
        return fxhost::kExitOk;
    }
    // The tests from here on compare whole words, so their order does not matter and no command
    // can hide another with a similar name.
    if (command == "info")
        return fxhost::infoCommand(argc - 1, argv + 1);
    // The status must be passed on unchanged. For a batch it is the number of files that failed,
    // as the help says, so turning each nonzero result into 1 would lose the count.
    if (command == "render")
        return fxhost::renderCommand(argc - 1, argv + 1);
    // Options that name a second plug-in, such as --vs, are parsed by the command too; main()
    // reads nothing past the first word.
    if (command == "bench")
        return fxhost::benchCommand(argc - 1, argv + 1);
    // Called without the fxhost:: prefix, unlike its neighbours. There is no using directive here,
    // so the name has to be declared in the global namespace.
    if (command == "editor")
        return editorCommand(argc - 1, argv + 1);
    // "save" and "show" are not told apart here. For "fxhost preset show a.fxp" the command gets
    // argc 3 and finds "show" at argv[1].
    if (command == "preset")
        return fxhost::presetCommand(argc - 1, argv + 1);
    if (command == "plot")
        return fxhost::plotCommand(argc - 1, argv + 1);
    // Scripts can rely on this status, as the help promises 0 only when nothing failed, so it too
    // is returned as it is.
    if (command == "check")
        return fxhost::checkCommand(argc - 1, argv + 1);
    // Reached only when no name matched, since each branch above returns. Matching is
    // case-sensitive, so "Render" ends here, as does an empty first argument. The quotes around
    // the word make an empty or oddly spaced one visible in the message.
    return fxhost::report(fxhost::kExitUsage, "unknown command '" + command + "' (fxhost --help lists them)");
}
