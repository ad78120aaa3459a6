#include "DebugOutput.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace polytap {

namespace {
DebugCapture captureFunction = nullptr;
void* captureContext = nullptr;
} // namespace

void writeDebugOutput(const char* text)
{
#if defined(_WIN32)
    OutputDebugStringA(text);
#endif
    if (captureFunction)
        captureFunction(text, captureContext);
}

void setDebugCapture(DebugCapture capture, void* context)
{
    captureFunction = capture;
    captureContext = context;
}

} // namespace polytap
