// What fxhost check tells: a line per check on the terminal (coloured there)
// with the findings under it, and every finding in a JSON report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CheckRun.h"

namespace check {

enum class Status { kPass, kWarn, kFail, kSkip };

struct CheckResult {
    const CheckInfo* info = nullptr;
    Status status = Status::kPass;
    uint32_t seed = 0;
    std::vector<Finding> findings;
    ChildOutcome outcome;
    std::vector<std::string> calls; // the last ones made, for a check that did not finish
    uint64_t callsMade = 0;
    bool fatal = false;       // the plug-in could not be loaded or created
    std::string replay;       // the command that runs this check alone again
};

// Status from the findings and how the process ended.
Status statusOf(const CheckResult& result);
const char* statusName(Status status);

// One check's lines for the terminal.
std::string terminalLines(const CheckResult& result, bool colour);
std::string terminalSummary(const std::vector<CheckResult>& results, double seconds, bool colour);

// The command line that runs one check again as it ran.
std::string replayCommand(const CheckOptions& options, const CheckInfo& info);

std::string jsonReport(const CheckOptions& options, const std::vector<CheckResult>& results, double seconds);
// A JSON string of any bytes: control characters escaped, bytes above 127 taken as Latin-1.
std::string jsonString(const std::string& text);

} // namespace check
