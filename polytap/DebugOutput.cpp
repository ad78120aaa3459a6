/*
 * Sends each text to the platform's debugger output first and then, if one is installed, to a
 * capture function with its context.
 */
#include "DebugOutput.h"

#include "platform/System.h"

namespace polytap {

namespace {
DebugCapture captureFunction = nullptr;
void* captureContext = nullptr;
} // namespace

void writeDebugOutput(const char* text)
{
    platform::writeDebuggerOutput(text);
    if (captureFunction)
        captureFunction(text, captureContext);
}

void setDebugCapture(DebugCapture capture, void* context)
{
    captureFunction = capture;
    captureContext = context;
}

} // namespace polytap
