// How both back ends choose an editor's scale (Window.h, editorScale) from
// what they read of the user's and the system's settings.
#pragma once

namespace platform {

constexpr char kScaleVariable[] = "VANDREL_EDITOR_SCALE";

// The scale a setting asks for: 1 or 2 for exactly "1" or "2", else 0 (none:
// any other text, also one for a scale the editors do not offer, is ignored).
int chosenScale(const char* setting);

// 2 from 144 dots per inch (one and a half times the usual 96) up, else 1.
int scaleForResolution(double dotsPerInch);

} // namespace platform
