/*
 * Turns command-line text into values and values back into printable text, and sends error lines
 * to stderr. The parsers answer bad input with false and no message, so the caller words the
 * complaint and picks the exit code. Option matching moves the caller's argument index when the
 * value sits in the next argument.
 */
#include "CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fxhost {

int report(int exitCode, const std::string& message)
{
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "fxhost: %s\n", line.c_str());
    return exitCode;
}

// strtoll would skip leading blanks by itself, so they are refused first. The whole text must then
// be used up and in range: "12x" and a 30-digit number both fail. `value` may be overwritten even
// when the result is false.
bool parseInteger(const std::string& text, long long& value)
{
    if (text.empty() || std::isspace((unsigned char)text[0]))
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == 0;
}

bool parseNumber(const std::string& text, double& value)
{
    if (text.empty() || std::isspace((unsigned char)text[0]))
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == 0 && std::isfinite(value);
}

std::string trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace((unsigned char)text[begin]))
        ++begin;
    while (end > begin && std::isspace((unsigned char)text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

std::string fourCharacters(int32_t id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = (unsigned char)((uint32_t)id >> shift);
        text += (c >= 0x20 && c < 0x7F) ? (char)c : '.';
    }
    return text;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

std::string shortestText(float value)
{
    char text[32];
    // Nine significant digits are enough to restore any finite float. 0.1f already stops at 6
    // digits as "0.1", while 16777216 reads back as 16777200 with 6 and needs 8.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, (double)value);
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

bool optionValue(const char* name, int& index, int argc, char** argv, std::string& value, bool& missing)
{
    const char* arg = argv[index];
    const size_t length = std::strlen(name);
    missing = false;
    if (std::strncmp(arg, name, length) != 0)
        return false;
    if (arg[length] == '=') {
        value = arg + length + 1;
        return true;
    }
    // More letters after the name mean another option: "--scaled" does not match "--scale".
    if (arg[length] != 0)
        return false;
    // Still counts as a match, so the caller can complain of a missing value and not of an unknown
    // option.
    if (index + 1 >= argc) {
        missing = true;
        return true;
    }
    value = argv[++index];
    return true;
}

} // namespace fxhost
