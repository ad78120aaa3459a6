/*
 * Finds the parameter value, from 0 to 1, at which a plug-in displays a text the user typed. The
 * plug-in's own conversion is tried first and accepted only if the display then agrees; otherwise
 * a search samples the whole range, bisects where needed and settles on one value. Texts are
 * compared as Readings, which split a display into number, decimals and unit. Each probe sets the
 * live parameter and reads its display back, so the parameter moves during a search and the caller
 * should use the returned value, not the position it was left at.
 */
#include "ParameterText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CommandLine.h"

namespace fxhost {

namespace {

// Values tried across the range before a search narrows down between two of them.
constexpr int kSamples = 257;
// Forty halvings shrink the 1/256 gap between two samples to 2^-48, far below the 2^-24 spacing of
// floats just under 1.0.
constexpr int kBisections = 40;

// A text as the display shows it: its leading number, if any, with the decimals it is
// given to, and what follows the number.
struct Reading {
    std::string text;
    bool numeric = false;
    double number = 0.0;
    int decimals = 0; // -1: in exponent form
    std::string rest;
};

std::string withoutBlanks(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (!std::isspace((unsigned char)c))
            out += c;
    return out;
}

// "-6.0 dB" gives number -6, one decimal and rest "dB". "Off" has no number, and "-inf dB" is
// treated as plain text too, because its number is not finite.
Reading readingOf(const std::string& text)
{
    Reading reading;
    reading.text = trim(text);
    const char* start = reading.text.c_str();
    char* end = nullptr;
    reading.number = std::strtod(start, &end);
    reading.numeric = end != start && std::isfinite(reading.number);
    if (!reading.numeric)
        return reading;
    const char* dot = std::strchr(start, '.');
    if (dot && dot < end)
        for (const char* p = dot + 1; p < end && std::isdigit((unsigned char)*p); ++p)
            ++reading.decimals;
    // Only an e inside the parsed number marks exponent form: "1e3 Hz" does, while the e in "1.5
    // Semitones" comes after the number ends.
    if (std::strpbrk(start, "eE") && std::strpbrk(start, "eE") < end)
        reading.decimals = -1;
    reading.rest = trim(end);
    return reading;
}

// Tells a unit from a continuation of the value. A display of "1:30" leaves the rest ":30", which
// is no unit, so typing "1" does not match it. An empty text passes.
bool isUnit(const std::string& text)
{
    for (char c : text)
        if (!std::isalpha((unsigned char)c) && c != '%' && !std::isspace((unsigned char)c))
            return false;
    return true;
}

// Whether a display shows what the user asked for.
bool shows(const Reading& display, const std::string& label, const Reading& wanted)
{
    // Whole texts are compared first, which also covers displays without a number. Display "50"
    // with label "%" matches a typed "50 %", since blanks are ignored.
    if (equalsIgnoringCase(display.text, wanted.text) ||
        equalsIgnoringCase(withoutBlanks(display.text + label), withoutBlanks(wanted.text)))
        return true;
    if (!display.numeric || !wanted.numeric)
        return false;
    const std::string unit = withoutBlanks(wanted.rest);
    // Without a typed unit, any unit in the display will do. A typed one must equal the display's
    // own or, if it has none, the label. Units are not converted, so "1 kHz" does not match "1000
    // Hz".
    const bool sameUnit = unit.empty() ? display.rest.empty() || isUnit(display.rest)
                                       : equalsIgnoringCase(unit, withoutBlanks(display.rest)) ||
                                             (display.rest.empty() && equalsIgnoringCase(unit, withoutBlanks(label)));
    // Equal as far as the coarser of the two is rounded.
    const int decimals = display.decimals < 0 ? wanted.decimals : std::min(display.decimals, wanted.decimals);
    // Half a step of the last shared decimal: "-6.02" typed against a display of "-6.0" allows
    // 0.05, and the difference of 0.02 passes. A number typed in exponent form allows a millionth
    // of itself instead. The factor below keeps a difference of exactly half a step from failing
    // through binary rounding.
    const double tolerance = decimals < 0 ? 1e-6 * std::fabs(wanted.number) : 0.5 * std::pow(10.0, -decimals);
    return sameUnit && std::fabs(display.number - wanted.number) <= tolerance * 1.000001;
}

class DisplaySearch {
public:
    DisplaySearch(host::HostedPlugin& plugin, int index, const std::string& text)
        : plugin_(plugin), index_(index), wanted_(readingOf(text)), label_(trim(plugin.parameterLabel(index)))
    {
    }

    // The cast to float matches the one find makes for its result, so the value handed back is the
    // one that was tested.
    Reading at(double value)
    {
        plugin_.setParameter(index_, (float)value);
        return readingOf(plugin_.parameterDisplay(index_));
    }
    bool showsAt(double value) { return shows(at(value), label_, wanted_); }

    // Samples the range, picks a value that shows the text, widens it to the stretch around it and
    // chooses within that stretch. If several separate stretches show the text, the lowest one
    // wins.
    bool find(float& value, std::string& error)
    {
        std::vector<Reading> samples;
        for (int i = 0; i < kSamples; ++i)
            samples.push_back(at(position(i)));
        // The first run of samples that show it, else a value between two samples.
        int first = 0, last = -1;
        while (first < kSamples && !shows(samples[(size_t)first], label_, wanted_))
            ++first;
        for (last = first; last + 1 < kSamples && shows(samples[(size_t)last + 1], label_, wanted_);)
            ++last;
        double found = first < kSamples ? position(first) : -1.0;
        // Reached only when no sample matched, for instance when steps of 1/256 jump from 400 to
        // 500 and 440 is wanted. A text without a number gives no direction to search in, so the
        // loop is skipped for it.
        for (int i = 0; i + 1 < kSamples && found < 0.0 && wanted_.numeric; ++i)
            if ((found = narrow(samples[(size_t)i], samples[(size_t)i + 1], position(i), position(i + 1))) >= 0.0)
                first = last = i;
        if (found < 0.0) {
            error = "no value shows it (nearest: " + nearest(samples) + ")";
            return false;
        }
        // Of the values that show it, the one whose number is nearest the wanted one; for
        // other texts the middle, where rounding cannot tip it over.
        const double low = first > 0 ? edge(position(first - 1), found) : 0.0;
        // After narrowing, first equals last and the sample there need not show the text, so the
        // edge search starts from found, which does.
        const double high = last + 1 < kSamples ? edge(position(last + 1), first == last ? found : position(last)) : 1.0;
        double chosen = 0.5 * (low + high);
        if (wanted_.numeric)
            chosen = nearestNumber(low, high);
        // The chosen value may miss, for example where the display is uneven within the stretch.
        // found has already been seen to show the text and stands in for it.
        value = (float)(showsAt(chosen) ? chosen : found);
        return true;
    }

private:
    static double position(int i) { return (double)i / (kSamples - 1); }

    // Between two samples whose numbers lie on either side of the wanted one.
    double narrow(const Reading& a, const Reading& b, double from, double to)
    {
        // A positive product means both samples lie on the same side of the wanted number, so
        // there is no crossing between them to look for. The -1 returned here lies outside the 0
        // to 1 range and means nothing was found.
        if (!a.numeric || !b.numeric || (a.number - wanted_.number) * (b.number - wanted_.number) > 0.0)
            return -1.0;
        const bool rising = a.number <= b.number;
        for (int i = 0; i < kBisections; ++i) {
            const double middle = 0.5 * (from + to);
            const Reading reading = at(middle);
            if (shows(reading, label_, wanted_))
                return middle;
            if (!reading.numeric)
                return -1.0;
            // One test serves both directions. On a falling display a reading above the wanted
            // number makes both sides false, so the search moves up, as it should.
            if ((reading.number < wanted_.number) == rising)
                from = middle;
            else
                to = middle;
        }
        return -1.0;
    }

    double nearestNumber(double from, double to)
    {
        const Reading a = at(from), b = at(to);
        if (!a.numeric || !b.numeric)
            return 0.5 * (from + to);
        const bool rising = a.number <= b.number;
        // The best value seen is remembered instead of the last one tried, because a rounded
        // display can jump past the wanted number. On a tie the earlier value stays, with from
        // ahead of to.
        double best = std::fabs(a.number - wanted_.number) <= std::fabs(b.number - wanted_.number) ? from : to;
        double bestDistance = std::min(std::fabs(a.number - wanted_.number), std::fabs(b.number - wanted_.number));
        for (int i = 0; i < kBisections; ++i) {
            const double middle = 0.5 * (from + to);
            const Reading reading = at(middle);
            if (!reading.numeric)
                break;
            const double distance = std::fabs(reading.number - wanted_.number);
            if (distance < bestDistance) {
                best = middle;
                bestDistance = distance;
            }
            if ((reading.number < wanted_.number) == rising)
                from = middle;
            else
                to = middle;
        }
        return best;
    }

    // The last value from `inside` towards `outside` that still shows the wanted text.
    double edge(double outside, double inside)
    {
        if (showsAt(outside))
            return outside;
        for (int i = 0; i < kBisections; ++i) {
            const double middle = 0.5 * (outside + inside);
            if (showsAt(middle))
                inside = middle;
            else
                outside = middle;
        }
        return inside;
    }

    std::string nearest(const std::vector<Reading>& samples)
    {
        std::vector<int> order;
        for (int i = 0; i < kSamples; ++i)
            order.push_back(i);
        // For a number the closest displays come first and those without a number last; the stable
        // sort keeps equal distances in range order. For other texts the list simply starts from
        // the low end of the range.
        if (wanted_.numeric) {
            auto distance = [&](int i) {
                const Reading& r = samples[(size_t)i];
                return r.numeric ? std::fabs(r.number - wanted_.number) : HUGE_VAL;
            };
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance(a) < distance(b); });
        }
        std::string list;
        std::vector<std::string> seen;
        for (int i : order) {
            const std::string& text = samples[(size_t)i].text;
            // Neighbouring samples often display the same text, so each text is listed once, at
            // the first position in this order, up to four texts.
            if (std::find(seen.begin(), seen.end(), text) != seen.end())
                continue;
            seen.push_back(text);
            list += (list.empty() ? "\"" : ", \"") + printable(text) + (label_.empty() ? "" : " " + printable(label_)) +
                    "\" at " + shortestText((float)position(i));
            if (seen.size() == 4)
                break;
        }
        return list;
    }

    host::HostedPlugin& plugin_;
    int index_;
    Reading wanted_;
    std::string label_;
};

} // namespace

std::string shownText(host::HostedPlugin& plugin, int index)
{
    const std::string display = trim(plugin.parameterDisplay(index));
    const std::string label = trim(plugin.parameterLabel(index));
    return printable(label.empty() ? display : display + " " + label);
}

bool valueForText(host::HostedPlugin& plugin, int index, const std::string& text, float& value, std::string& error)
{
    // The search object reads the typed text and the label here, and both the check of the
    // plug-in's conversion and the full search use it.
    DisplaySearch search(plugin, index, text);
    // The plug-in's own conversion, where it has one, and its result shows the text.
    if (plugin.dispatch(effString2Parameter, index, 0, nullptr) != 0) {
        char buffer[host::kTextBufferBytes] = {};
        // Copies at most one byte less than the buffer holds, so the zeros it starts with always
        // end the string, even when the typed text is longer.
        std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer - 1));
        if (plugin.dispatch(effString2Parameter, index, 0, buffer) != 0) {
            value = plugin.getParameter(index);
            // The answer is not taken on its word: it has to be finite, lie within 0 to 1 and
            // display the wanted text when set. Otherwise the search below starts afresh.
            if (std::isfinite(value) && value >= 0.0f && value <= 1.0f && search.showsAt(value))
                return true;
        }
    }
    return search.find(value, error);
}

} // namespace fxhost
