/*
 * Turns a setting's text or a screen's resolution into an editor scale, with 0 when the setting
 * names none.
 */
#include "platform/EditorScale.h"

#include <cstring>

namespace platform {

namespace {

constexpr double kDoublingResolution = 144.0;

} // namespace

int chosenScale(const char* setting)
{
    // Must come first, since strcmp cannot take null.
    if (!setting)
        return 0;
    if (std::strcmp(setting, "1") == 0)
        return 1;
    if (std::strcmp(setting, "2") == 0)
        return 2;
    return 0;
}

int scaleForResolution(double dotsPerInch)
{
    return dotsPerInch >= kDoublingResolution ? 2 : 1;
}

} // namespace platform
