/*
 * Picks a compiled-in glyph table for a face, size and weight. The name is first mapped through
 * the aliases to one of two families, and findFont then scans that family's tables for the nearest
 * size, substituting where there is no exact match.
 */
#include "platform/Fonts.h"

#include <cctype>

namespace platform {

namespace {

bool sameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return false;
    // Equal only if both names ended together, so "Arial" does not match "Arial Black".
    return *a == *b;
}

struct Alias {
    const char* name;
    const char* family;
};

const char kSans[] = "Liberation Sans";
const char kWide[] = "DejaVu Sans";

const Alias kAliases[] = {
    {"Arial", kSans},  {"Helvetica", kSans}, {"Liberation Sans", kSans}, {"Sans Serif", kSans},
    {"MS Sans Serif", kSans}, {"Verdana", kWide}, {"Tahoma", kWide},  {"DejaVu Sans", kWide},
};

const char* familyOf(const char* face)
{
    if (face)
        for (const Alias& alias : kAliases)
            if (sameName(face, alias.name))
                return alias.family;
    return kSans;
}

int distance(int a, int b) { return a > b ? a - b : b - a; }

} // namespace

const Font& findFont(const char* face, int pixelSize, bool bold)
{
    const char* family = familyOf(face);
    int best = -1;
    // The second pass accepts regular weight and runs only if the first found nothing.
    for (int pass = 0; pass < 2 && best < 0; ++pass) {
        const bool wantBold = pass == 0 ? bold : false;
        for (int i = 0; i < fontCount(); ++i) {
            const Font& f = fontAt(i);
            if (!sameName(f.face, family) || f.bold != wantBold)
                continue;
            if (best < 0)
                best = i;
            const int d = distance(f.pixelSize, pixelSize), bestD = distance(fontAt(best).pixelSize, pixelSize);
            if (d < bestD || (d == bestD && f.pixelSize < fontAt(best).pixelSize))
                best = i;
        }
    }
    // The first table stands in when the family has none, so at least one must be compiled in.
    return best >= 0 ? fontAt(best) : fontAt(0);
}

const Font& defaultFont()
{
    return findFont(kSans, 12, false);
}

} // namespace platform
