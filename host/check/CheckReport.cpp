/*
 * Turns the outcome of checks into text: lines and a summary for the terminal, and one JSON
 * document with the fuller record. statusOf reduces a check's findings and the way its process
 * ended to one Status; the other functions read the stored result.status, so it has to be set
 * before they run. They also follow result.info without testing it, so it must point at an entry
 * of the check table. The functions return strings and print nothing themselves.
 */
#include "CheckReport.h"

#include <cstdio>

namespace check {

namespace {

// These limits shorten only what the terminal shows for an unfinished check; the JSON report
// writes the same two lists whole.
constexpr size_t kShownCalls = 8;
constexpr size_t kShownOutput = 6;

// A colour stays in force until the reset sequence, which the callers write after the coloured
// text.
const char* colourOf(Status status)
{
    switch (status) {
    case Status::kPass: return "\033[32m";
    case Status::kWarn: return "\033[33m";
    case Status::kFail: return "\033[31;1m";
    case Status::kSkip: return "\033[90m";
    }
    return "";
}

const char* severityName(Severity severity)
{
    switch (severity) {
    case Severity::kNote: return "note";
    case Severity::kWarn: return "warn";
    case Severity::kSkip: return "skip";
    // Fatal and ordinary failures share one word, so a reader of either report can't tell them
    // apart by severity.
    case Severity::kFail:
    case Severity::kFatal: return "fail";
    }
    return "fail";
}

// Text with none of the listed characters passes unchanged. Empty text becomes '' so that it still
// counts as an argument in the shell.
std::string quotedArgument(const std::string& text)
{
    if (text.find_first_of(" \t'\"$\\`") == std::string::npos && !text.empty())
        return text;
    std::string out = "'";
    // A single quote can't be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and opens the string again: it's becomes 'it'\''s'.
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string jsonList(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + jsonString(items[i]);
    return out + "]";
}

} // namespace

Status statusOf(const CheckResult& result)
{
    // A process that did not finish fails the check even when its findings are empty or mere
    // notes, since the check never reached its end.
    if (result.outcome.kind != ChildOutcome::Kind::kFinished)
        return Status::kFail;
    // Warnings and skips are only remembered here, because a failure later in the list outranks
    // them. A skip followed by a warning gives kWarn; notes alone give kPass.
    bool warned = false, skipped = false;
    for (const Finding& finding : result.findings) {
        if (finding.severity == Severity::kFail || finding.severity == Severity::kFatal)
            return Status::kFail;
        warned = warned || finding.severity == Severity::kWarn;
        skipped = skipped || finding.severity == Severity::kSkip;
    }
    return warned ? Status::kWarn : skipped ? Status::kSkip : Status::kPass;
}

const char* statusName(Status status)
{
    switch (status) {
    case Status::kPass: return "pass";
    case Status::kWarn: return "warn";
    case Status::kFail: return "fail";
    case Status::kSkip: return "skip";
    }
    return "fail";
}

std::string terminalLines(const CheckResult& result, bool colour)
{
    char head[160];
    std::string label = statusName(result.status);
    // Works because statusName gives lowercase ASCII letters only: 'p' - 'a' + 'A' is 'P'.
    for (char& c : label)
        c = (char)(c - 'a' + 'A');
    // The colour codes are separate arguments, so the padding of the label counts visible letters
    // only. 1.5 seconds takes seven columns, three of them leading spaces. The description is
    // appended afterwards, outside the fixed buffer, and so is never cut.
    std::snprintf(head, sizeof head, "  %s%-4s%s  %-19s %7.2f s  ", colour ? colourOf(result.status) : "",
                  label.c_str(), colour ? "\033[0m" : "", result.info->name, result.outcome.seconds);
    std::string out = head + std::string(result.info->what) + "\n";
    // Notes appear only under a failed check, where they give context; the JSON report keeps them
    // for every status.
    for (const Finding& finding : result.findings)
        if (finding.severity != Severity::kNote || result.status == Status::kFail)
            out += "        " + std::string(severityName(finding.severity)) + ": " + finding.text + "\n";
    if (result.outcome.kind != ChildOutcome::Kind::kFinished) {
        out += "        fail: " + result.outcome.description + "\n";
        // Keeps the tail of the list: 20 recorded calls start at index 12. The comparison comes
        // first because the sizes are unsigned and 5 - 8 would wrap. The heading prints callsMade,
        // a count kept apart from the length of the list.
        const size_t first = result.calls.size() > kShownCalls ? result.calls.size() - kShownCalls : 0;
        if (!result.calls.empty())
            out += "        last calls (of " + std::to_string(result.callsMade) + "):\n";
        for (size_t i = first; i < result.calls.size(); ++i)
            out += "          " + result.calls[i] + "\n";
        const std::vector<std::string>& output = result.outcome.output;
        // Same tail rule as for the calls: ten lines of output start at index 4.
        const size_t from = output.size() > kShownOutput ? output.size() - kShownOutput : 0;
        if (!output.empty())
            out += "        its output ended with:\n";
        for (size_t i = from; i < output.size(); ++i)
            out += "          | " + output[i] + "\n";
    }
    if (result.status == Status::kFail)
        out += "        replay: " + result.replay + "\n";
    return out;
}

std::string terminalSummary(const std::vector<CheckResult>& results, double seconds, bool colour)
{
    // Indexed by the numeric value of Status, so a new status needs a larger array here and in
    // jsonReport.
    int counts[4] = {};
    for (const CheckResult& result : results)
        ++counts[(int)result.status];
    char text[200];
    // The failed count is coloured only when it is above zero, so a run without failures stays
    // plain.
    std::snprintf(text, sizeof text, "%zu checks: %d passed, %d warned, %s%d failed%s, %d skipped (%.1f s)\n",
                  results.size(), counts[(int)Status::kPass], counts[(int)Status::kWarn],
                  colour && counts[(int)Status::kFail] ? colourOf(Status::kFail) : "", counts[(int)Status::kFail],
                  colour && counts[(int)Status::kFail] ? "\033[0m" : "", counts[(int)Status::kSkip], seconds);
    return text;
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    // Unsigned matters: as a negative char, a byte above 127 would print as eight hex digits
    // instead of four.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string jsonReport(const CheckOptions& options, const std::vector<CheckResult>& results, double seconds)
{
    int counts[4] = {};
    for (const CheckResult& result : results)
        ++counts[(int)result.status];
    std::string out = "{\n";
    out += "  \"plugin\": " + jsonString(options.plugin) + ",\n";
    out += "  \"level\": " + std::to_string(options.level) + ",\n";
    out += "  \"seed\": " + std::to_string(options.seed) + ",\n";
    out += std::string("  \"editor\": ") + (options.editor ? "true" : "false") + ",\n";
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.3f", seconds);
    out += std::string("  \"seconds\": ") + figure + ",\n";
    // These plain indices rely on the order pass, warn, fail, skip in Status; reordering the enum
    // would put counts under the wrong keys.
    out += "  \"counts\": {\"pass\": " + std::to_string(counts[0]) + ", \"warn\": " + std::to_string(counts[1]) +
           ", \"fail\": " + std::to_string(counts[2]) + ", \"skip\": " + std::to_string(counts[3]) + "},\n";
    out += "  \"checks\": [";
    for (size_t r = 0; r < results.size(); ++r) {
        const CheckResult& result = results[r];
        // The comma goes before every entry except the first, which leaves none trailing and keeps
        // an empty list valid.
        out += r ? ",\n    {" : "\n    {";
        out += "\"name\": " + jsonString(result.info->name);
        out += ", \"level\": " + std::to_string(result.info->level);
        out += ", \"status\": " + jsonString(statusName(result.status));
        std::snprintf(figure, sizeof figure, "%.3f", result.outcome.seconds);
        out += std::string(", \"seconds\": ") + figure;
        out += ", \"seed\": " + std::to_string(result.seed);
        out += ",\n     \"asserts\": " + jsonString(result.info->what);
        out += ",\n     \"why\": " + jsonString(result.info->why);
        out += ",\n     \"findings\": [";
        for (size_t f = 0; f < result.findings.size(); ++f)
            out += std::string(f ? ", " : "") + "{\"severity\": " +
                   jsonString(severityName(result.findings[f].severity)) +
                   ", \"text\": " + jsonString(result.findings[f].text) + "}";
        out += "]";
        if (result.outcome.kind != ChildOutcome::Kind::kFinished) {
            // Indexed by ChildOutcome::Kind, so the words must follow that enum's order. The first
            // only holds its place, as this branch excludes kFinished.
            static const char* const kKinds[] = {"finished", "exited", "crashed", "timed out", "not started"};
            out += ",\n     \"ended\": {\"how\": " + jsonString(kKinds[(int)result.outcome.kind]) +
                   ", \"code\": " + std::to_string(result.outcome.code) +
                   ", \"description\": " + jsonString(result.outcome.description) + "}";
            out += ",\n     \"calls_made\": " + std::to_string(result.callsMade);
            out += ",\n     \"last_calls\": " + jsonList(result.calls);
        }
        // Stands outside the branch above, so output from a check that finished is reported too.
        if (!result.outcome.output.empty())
            out += ",\n     \"output\": " + jsonList(result.outcome.output);
        out += ",\n     \"replay\": " + jsonString(result.replay) + "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

std::string replayCommand(const CheckOptions& options, const CheckInfo& info)
{
    // Takes the seed of the whole run from the options, not the seed stored in the check's result.
    // Only the plug-in path is quoted; the name goes in as it stands.
    std::string command = "fxhost check " + quotedArgument(options.plugin) + " --seed " +
                          std::to_string(options.seed) + " --only " + info.name;
    if (options.editor)
        command += " --editor";
    return command;
}

} // namespace check
