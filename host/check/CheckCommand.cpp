// fxhost check PLUGIN: runs the checks of host/check, each in a process of its
// own, and reports what they found.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CheckReport.h"
#include "CheckRun.h"
#include "host/fxhost/CommandLine.h"
#include "host/fxhost/Commands.h"
#include "host/fxhost/CrashReport.h"
#include "host/fxhost/OutputFiles.h"
#include "platform/HostSystem.h"

namespace fxhost {

namespace {

using namespace check;

const char kUsage[] =
    "usage: fxhost check PLUGIN [--level 1-5] [--seed S] [--only NAME[,NAME...]] [--editor]\n"
    "                           [--timeout SECONDS] [--report FILE.json]\n"
    "       fxhost check --list\n"
    "  runs the checks up to --level (default 3), each in a process of its own that a\n"
    "  watchdog ends after --timeout seconds (default 120); --only runs the named checks at\n"
    "  any level; --editor opens the editor (needs a display) in the editor check and in\n"
    "  the threads and hostile checks; --report writes every finding as JSON.\n"
    "  Exit status 0 when no check failed, 1 when one did, 2 for a bad command line.\n";

constexpr int kMostLevel = 5;
constexpr double kMostTimeout = 86400.0;

// FNV-1a hash of the name, with the run's seed mixed into the start value. The result depends on
// nothing but seed and name, so a check draws the same random numbers when run alone with --only
// as in a full run. Unsigned overflow wraps by definition, and the cast to unsigned char makes the
// result the same whether char is signed or not.
uint32_t checkSeed(uint32_t seed, const char* name)
{
    uint32_t hash = 2166136261u ^ seed;
    for (const char* c = name; *c; ++c)
        hash = (hash ^ (unsigned char)*c) * 16777619u;
    return hash;
}

// Matches the whole name exactly and returns null for an unknown one, which both callers turn into
// an error.
const CheckInfo* findCheck(const std::string& name)
{
    for (const CheckInfo& info : checks())
        if (name == info.name)
            return &info;
    return nullptr;
}

bool selected(const CheckOptions& options, const CheckInfo& info)
{
    // Names given with --only replace the level test altogether: a level 5 check named there runs
    // even at the default level 3.
    if (!options.only.empty()) {
        for (const std::string& name : options.only)
            if (name == info.name)
                return true;
        return false;
    }
    return info.level <= options.level;
}

// In the child: one check, its findings into `mail`.
void runCheck(const CheckOptions& options, const CheckInfo& info, Mail mail)
{
    setCrashSubject(options.plugin);
    {
        CheckRun run(options, checkSeed(options.seed, info.name), mail);
        // The editor test comes first, so a check skipped for want of --editor does not load the
        // plug-in at all.
        if (info.editorOnly && !options.editor)
            run.skip("needs --editor");
        else if (run.load())
            info.run(run);
        // Reached after a skip or a failed load as well, and while `run` still exists, so the mail
        // is finished before unloading can go wrong.
        mail.finish();
    } // the library is unloaded here, after the check
}

int listChecks()
{
    for (const CheckInfo& info : checks())
        std::printf("%-19s level %d%s\n    asserts: %s\n    why:     %s\n", info.name, info.level,
                    info.editorOnly ? ", with --editor" : "", info.what, info.why);
    return kExitOk;
}

// Parses everything after the plug-in; false with a reason.
bool parseOptions(int argc, char** argv, int from, CheckOptions& options, std::string& childMail,
                  std::string& childCheck, std::string& error)
{
    // Each pass handles one option and stops at the first bad one with `error` filled in. Options
    // read before that have already been stored, so callers must not use `options` after a false
    // return.
    for (int i = from; i < argc; ++i) {
        std::string value;
        bool missing = false;
        // Captures value and missing by reference, so it judges what the latest optionValue() call
        // left there. Both limits are allowed values.
        auto number = [&](const char* name, double low, double high, double& out) {
            if (missing || !parseNumber(value, out) || out < low || out > high) {
                error = std::string(name) + " needs a number from " + format("%g to %g", low, high) + ", not '" +
                        value + "'";
                return false;
            }
            return true;
        };
        double figure = 0.0;
        if (optionValue("--level", i, argc, argv, value, missing)) {
            long long level = 0;
            if (missing || !parseInteger(value, level) || level < 1 || level > kMostLevel) {
                error = "--level needs a whole number from 1 to 5, not '" + value + "'";
                return false;
            }
            options.level = (int)level;
        } else if (optionValue("--seed", i, argc, argv, value, missing)) {
            // Read into a wider type so that 4294967296 is refused here rather than wrapping to 0
            // in the cast below.
            long long seed = 0;
            if (missing || !parseInteger(value, seed) || seed < 0 || seed > UINT32_MAX) {
                error = "--seed needs a whole number from 0 to 4294967295, not '" + value + "'";
                return false;
            }
            options.seed = (uint32_t)seed;
        } else if (optionValue("--timeout", i, argc, argv, value, missing)) {
            if (!number("--timeout", 0.1, kMostTimeout, figure))
                return false;
            options.timeout = figure;
        } else if (optionValue("--only", i, argc, argv, value, missing)) {
            size_t start = 0;
            // Splits at commas. A search without a hit gives npos, which min() turns into the end
            // of the text: for "a,b" start goes 0, 2, 4 and the loop ends as 4 > 3. A trailing
            // comma leaves an empty last name, which is looked up like the others. Repeated --only
            // options add to the list.
            while (!missing && start <= value.size()) {
                const size_t comma = std::min(value.find(',', start), value.size());
                const std::string name = trim(value.substr(start, comma - start));
                if (!findCheck(name)) {
                    error = "--only: no check is called '" + name + "' (fxhost check --list names them)";
                    return false;
                }
                options.only.push_back(name);
                start = comma + 1;
            }
            if (missing) {
                error = "--only needs check names";
                return false;
            }
        } else if (optionValue("--report", i, argc, argv, value, missing)) {
            if (missing || value.empty()) {
                error = "--report needs a file name";
                return false;
            }
            options.report = value;
        } else if (std::strcmp(argv[i], "--editor") == 0) {
            options.editor = true;
        } else if (optionValue("--child", i, argc, argv, value, missing) && !missing && i + 1 < argc) {
            // Not in the usage text: childArguments() writes this option for a child process. It
            // carries two values, the name of the shared mail and then the check to run.
            childMail = value;
            childCheck = argv[++i];
        } else {
            error = std::string("unknown option '") + argv[i] + "'";
            return false;
        }
    }
    return true;
}

// A sanitizer's verdict in what the check's process printed, for its findings.
void addSanitizerLines(CheckResult& result)
{
    static const char* const kMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer",
                                         ": runtime error: ", "SUMMARY: "};
    // Bounds what a long sanitizer report can add: four findings of up to 300 characters of a line
    // each, before printable() is applied. The break below makes a line that holds two marks count
    // once.
    constexpr size_t kMostLines = 4, kMostLength = 300;
    size_t added = 0;
    for (const std::string& line : result.outcome.output)
        for (const char* mark : kMarks)
            if (added < kMostLines && line.find(mark) != std::string::npos) {
                result.findings.push_back({Severity::kFail, "sanitizer: " + printable(line.substr(0, kMostLength))});
                ++added;
                break;
            }
}

// The plug-in could not even be created and opened: the other checks would only repeat that.
bool cannotStart(const CheckResult& result)
{
    // A fatal finding settles it. Otherwise a finished child means the plug-in did start, and one
    // that ended early without recording a call means it did not.
    if (result.fatal)
        return true;
    if (result.outcome.kind == ChildOutcome::Kind::kFinished || result.calls.empty())
        return result.outcome.kind != ChildOutcome::Kind::kFinished;
    // The last recorded call is where the child stopped. rfind(text, 0) == 0 tests for a prefix;
    // any other last call means the plug-in got past opening, so the remaining checks are still
    // worth running.
    const std::string& last = result.calls.back();
    return last.rfind("loading ", 0) == 0 || last.rfind("main(", 0) == 0 || last.rfind("dispatch(opcode 0,", 0) == 0;
}

// The arguments a started child (Windows) needs to run `info` as this run would.
std::vector<std::string> childArguments(const CheckOptions& options, const SharedMail& mail, const CheckInfo& info)
{
    // Passes the run's seed, not the check's: runCheck() derives the check's own seed from it, and
    // a derived one would be hashed twice. --level and --only are left out because --child already
    // names the check.
    std::vector<std::string> arguments = {"check",   options.plugin, "--child",
                                          mail.name(), info.name,    "--seed",
                                          std::to_string(options.seed), "--timeout", format("%g", options.timeout)};
    if (options.editor)
        arguments.push_back("--editor");
    return arguments;
}

} // namespace

// Works in three ways: --list prints the checks, --child runs a single check inside a child
// process, and otherwise this is the parent, which goes through the selected checks one at a time,
// collects their findings and prints, saves and sums them up.
int checkCommand(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0)
        return listChecks();
    // The plug-in must be the first argument; an option in its place brings up the usage text.
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    CheckOptions options;
    options.plugin = argv[1];
    std::string childMail, childCheck, error;
    if (!parseOptions(argc, argv, 2, options, childMail, childCheck, error))
        return report(kExitUsage, "check: " + error);

    // Handled before the parent's shared memory is made, since a child writes into the mail its
    // parent opened. Its exit status says only that the check ran; what the check found travels
    // through the mail.
    if (!childMail.empty()) {
        prepareChild();
        const CheckInfo* info = findCheck(childCheck);
        void* memory = openParentMail(childMail);
        if (!info || !memory)
            return report(kExitFailure, "check: no such check or no mail from fxhost check");
        runCheck(options, *info, Mail(memory));
        std::fflush(stdout);
        std::fflush(stderr);
        return kExitOk;
    }

    // One mail serves all checks in turn, so each child's findings are copied out of it before the
    // next child starts.
    SharedMail shared;
    if (!shared.valid())
        return report(kExitFailure, "check: cannot share memory with the check processes");
    // The mere presence of NO_COLOR turns colour off, whatever its value.
    const bool colour = platform::stdoutIsTerminal() && !std::getenv("NO_COLOR");
    std::printf("fxhost check %s: %s, seed %u, editor %s, timeout %g s\n", options.plugin.c_str(),
                options.only.empty() ? ("level " + std::to_string(options.level)).c_str() : "checks named",
                options.seed, options.editor ? "on" : "off", options.timeout);
    // Text still buffered when a process forks is copied into the child and could be printed
    // twice, so stdout is flushed here and again after each check.
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    std::vector<CheckResult> results;
    // Empty as long as checks may run. Once the first check shows that the plug-in cannot start,
    // this text becomes the skip reason of every later one.
    std::string cannotCreate;
    for (const CheckInfo& info : checks()) {
        if (!selected(options, info))
            continue;
        CheckResult result;
        result.info = &info;
        result.seed = checkSeed(options.seed, info.name);
        result.replay = replayCommand(options, info);
        if (!cannotCreate.empty()) {
            result.findings.push_back({Severity::kSkip, cannotCreate});
            // No child ran, so the outcome is filled in by hand.
            result.outcome.kind = ChildOutcome::Kind::kFinished;
        } else {
            // The check is handed over in two forms: a function to call directly in the child, and
            // a command line for a child that has to be started as a new program.
            result.outcome = runChild([&]() { runCheck(options, info, shared.mail()); },
                                      childArguments(options, shared, info), options.timeout, shared);
            Mail mail = shared.mail();
            result.findings = mail.findings();
            if (mail.truncated())
                result.findings.push_back({Severity::kNote, "more findings were made than the report keeps"});
            result.calls = mail.calls();
            result.callsMade = mail.callsMade();
            for (const Finding& finding : result.findings)
                result.fatal = result.fatal || finding.severity == Severity::kFatal;
            // Has to follow the assignment of result.findings above, which would wipe these lines,
            // and come before statusOf() reads the result.
            addSanitizerLines(result);
            // Only the first entry of checks() can stop the others. When --only leaves it out,
            // each named check runs and reports for itself.
            if (&info == &checks().front() && cannotStart(result))
                cannotCreate = "not run: the plug-in could not be loaded, created and opened (see identity)";
        }
        result.status = statusOf(result);
        std::fputs(terminalLines(result, colour).c_str(), stdout);
        std::fflush(stdout);
        results.push_back(std::move(result));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fputs(terminalSummary(results, seconds, colour).c_str(), stdout);

    if (!options.report.empty()) {
        const std::string json = jsonReport(options, results, seconds);
        // A report that cannot be written ends the command with the failure status, even if all
        // checks passed.
        if (!writeFileWhole(options.report, std::vector<uint8_t>(json.begin(), json.end()), error))
            return report(kExitFailure, "check: " + error);
    }
    // Only a failed check changes the exit status; warnings and skips still end in success.
    for (const CheckResult& result : results)
        if (result.status == Status::kFail)
            return kExitFailure;
    return kExitOk;
}

} // namespace fxhost
