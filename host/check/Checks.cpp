/*
 * Holds the table that describes every check: its name, the level it starts at, whether it needs
 * the editor, what it asserts, why a host cares and the function that runs it. Results point into
 * this table through CheckResult::info, and the reports take their names and descriptions from
 * there. The name also goes into the replay command after --only, so it serves as an identifier as
 * well as a label.
 */
#include "CheckRun.h"

namespace check {

// Returns a reference to one table that lives until the program ends. The vector is const and
// never grows, so a pointer to an entry stays valid and can be kept in a CheckResult. It is built
// on the first call, which C++ guards against threads arriving together.
const std::vector<CheckInfo>& checks()
{
    // Entries run from level 1 up to level 5; at the default level of 3, the first twelve that
    // don't need the editor qualify. Fields are filled by position, and the two texts have the
    // same type, so swapping them would still compile. Keep names unique and free of spaces,
    // because replayCommand doesn't quote them, and within the 19 columns terminalLines gives
    // them; block-independence takes 18. The first text is printed on the check's terminal line,
    // the second only in the JSON report.
    static const std::vector<CheckInfo> kChecks = {
        {"identity", 1, false,
         "counts and flags agree with the calls answered (editor size, a replacing call that overwrites every "
         "output, chunks); unique ID set",
         "hosts size buffers and menus by the counts, trust the flags and find a session's plug-ins by the ID",
         identityCheck},
        {"texts", 1, false,
         "every text is terminated inside the room a host hands over, with nothing written after it; longer than "
         "the nominal limits warns",
         "a text written past its buffer overwrites the host's memory; long ones are cut", textsCheck},
        {"editor", 1, true,
         "opens, idles and closes again and again, gives a size before and after opening, leaves no window "
         "behind, also when the plug-in is closed with it open",
         "hosts open and close editors at will inside windows of their own", editorCheck},
        {"before-open", 2, false, "calls hosts make before effOpen are taken, and the plug-in then processes",
         "hosts set rates, block sizes and precision and ask the category before opening", beforeOpenCheck},
        {"sample-rates", 2, false,
         "rates of 44.1 to 192 kHz and block sizes changed between suspend and resume give finite output",
         "projects run at any rate; hosts change it while the plug-in is suspended", sampleRatesCheck},
        {"block-sizes", 2, false,
         "blocks of 1 to 8192 frames, varying from call to call, stay inside their frames; a block of 0 frames "
         "changes nothing",
         "hosts split blocks at automation points and loop ends", blockSizesCheck},
        {"buffer-layouts", 2, false, "processing in place gives what separate buffers give",
         "many hosts pass the same buffers as inputs and outputs", bufferLayoutsCheck},
        {"silence", 3, false, "silence in gives finite output in every program",
         "one NaN silences or deafens a whole mix bus", silenceCheck},
        {"denormals", 3, false, "a silent tail costs no more per block than loud input",
         "denormal numbers in a decaying tail make the audio drop out when the music stops", denormalsCheck},
        {"noise", 3, false, "noise at -6 dBFS gives finite output below +54 dBFS in every program",
         "a plug-in that blows up takes the speakers and ears with it", noiseCheck},
        {"instances", 3, false, "two instances fed alike give the same output, alone and side by side",
         "renders must be reproducible and tracks must not disturb each other", instancesCheck},
        {"block-independence", 3, false,
         "with no latency reported, the output does not depend on how the audio is cut into blocks",
         "hosts cut blocks differently from run to run", blockIndependenceCheck},
        {"process-calls", 3, false, "the accumulating call adds what the replacing call writes",
         "older hosts mix with the accumulating call", processCallsCheck},
        {"parameters", 4, false,
         "every parameter set to 0, 1, a random value and back reads back within 0 to 1 and shows a display "
         "text; output stays finite",
         "automation writes and reads values; hosts show the texts", parametersCheck},
        {"programs", 4, false,
         "every program selects, reads back, holds values within 0 to 1, gives finite output and one name "
         "whichever way a host asks",
         "program lists are what users browse", programsCheck},
        {"presets", 4, false, ".fxp and .fxb files of the plug-in's values load back into a fresh instance",
         "hosts exchange presets in these files", presetsCheck},
        {"chunks", 4, false, "a chunk the plug-in gives loads back into a fresh instance with the same values",
         "hosts save sessions as chunks where a plug-in offers them", chunksCheck},
        {"hostile", 5, false,
         "random sequences of calls with out-of-range indices and values, NaN and infinity, odd opcodes and long "
         "texts keep the descriptor and the buffers intact, and a reset brings finite output back",
         "hosts and scripts send what they should not; a plug-in must not take the host down", hostileCheck},
        {"threads", 5, false,
         "an audio thread, a thread setting parameters and programs and the editor's thread at once give finite "
         "output",
         "hosts call from these threads at the same time", threadsCheck},
    };
    // Every call gives the same vector in the same order, so addresses and indices agree between
    // callers.
    return kChecks;
}

} // namespace check
