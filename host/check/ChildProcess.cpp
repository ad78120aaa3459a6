/*
 * Splits captured text into lines and strips their line ends, so that both platforms' runChild
 * report output alike.
 */
#include "ChildProcess.h"

namespace check {

std::vector<std::string> outputLines(const std::string& text, bool cut)
{
    std::vector<std::string> lines;
    size_t start = 0;
    if (cut) {
        const size_t newline = text.find('\n');
        // Without a newline in a cut text the start lands at the end, giving no lines.
        start = newline == std::string::npos ? text.size() : newline + 1;
    }
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace check
