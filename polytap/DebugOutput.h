// Text for a developer's debugger: OutputDebugStringA on Windows. Elsewhere
// nothing is written unless a capture function is installed (tests do).
#pragma once

namespace polytap {

void writeDebugOutput(const char* text);

typedef void (*DebugCapture)(const char* text, void* context);
// Installs (or, with null, removes) the function that receives the texts on
// systems without a debugger output. Not for use while texts are written.
void setDebugCapture(DebugCapture capture, void* context);

} // namespace polytap
