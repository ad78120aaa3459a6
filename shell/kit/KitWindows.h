// What the kit's windows (the frame's and the pop-up lists') share.
#pragma once

#include "KitTypes.h"
#include "platform/Window.h"

namespace kitwindows {

// Registers the class once per library, whichever editor's thread comes
// first; `registered` is the class's own flag. The platform sees to it that
// no class outlives the library's procedures.
bool classReady(const char* name, platform::WindowProcedure procedure, bool& registered);

inline CPoint pointOf(platform::LParam lParam)
{
    return CPoint(platform::pointX(lParam), platform::pointY(lParam));
}

} // namespace kitwindows
