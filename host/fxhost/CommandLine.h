// Command-line helpers shared by the fxhost subcommands.
#pragma once

#include <cstdint>
#include <string>

namespace fxhost {

// Exit codes: a finished command, a failure of the plug-in or a file, a bad command line.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints "fxhost: message" as one line on stderr and returns the exit code.
int report(int exitCode, const std::string& message);

bool parseInteger(const std::string& text, long long& value);
bool parseNumber(const std::string& text, double& value); // finite values only

std::string trim(const std::string& text);
// Texts from a plug-in or a file are printed on one line each, control characters shown as '?'.
std::string printable(const std::string& text);
// A unique ID as its four characters, first from the most significant byte ('.' where not printable).
std::string fourCharacters(int32_t id);
bool equalsIgnoringCase(const std::string& a, const std::string& b);
// The shortest text that reads back as the same 32-bit value.
std::string shortestText(float value);

// Matches "--name VALUE" (consuming the next argument) and "--name=VALUE".
// Returns true when argv[index] is the option; `missing` tells that its value is absent.
bool optionValue(const char* name, int& index, int argc, char** argv, std::string& value, bool& missing);

} // namespace fxhost
