/*
 * Supplies the kit tests with a host that logs edits, bitmaps whose pixels can be read back as
 * band numbers, and scripted presses. An edit made by a control travels through the effect to the
 * host callback and ends in one shared list, which the fixture empties before each test.
 */
#include "KitFixture.h"

namespace kittest {

std::vector<HostCall>& hostCalls()
{
    static std::vector<HostCall> calls;
    return calls;
}

VstIntPtr VST_CALL recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt)
{
    (void)effect; (void)value; (void)ptr;
    if (opcode == audioMasterVersion)
        return 2400;
    // Only an automation call carries a value; the others are stored with 0.0f so that whole
    // records can be compared.
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
        hostCalls().push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f});
    return 0;
}

CBitmap* bandedBitmap(long width, long bandHeight, long bands)
{
    CBitmap* bitmap = new CBitmap(width, bandHeight * bands);
    // Band i fills rows i * bandHeight up to the next band: with height 36, band 2 is rows 72 to
    // 107.
    for (long i = 0; i < bands; ++i)
        bitmap->getSurface().fillRect(platform::IntRect(0, (int)(i * bandHeight), (int)width, (int)((i + 1) * bandHeight)),
                                      bandColour(i));
    return bitmap;
}

CBitmap* plainBitmap(long width, long height, platform::Pixel colour)
{
    CBitmap* bitmap = new CBitmap(width, height);
    bitmap->getSurface().fillRect(platform::IntRect(0, 0, (int)width, (int)height), colour);
    return bitmap;
}

long bandOf(platform::Pixel p)
{
    // Red 10 and blue 200 mark a band's colour, and green holds its number.
    if (platform::redOf(p) != 10 || platform::blueOf(p) != 200)
        return -1;
    return platform::greenOf(p);
}

void KitTest::press(const CPoint& where, long buttons, std::vector<ScriptedPointer::Step> drag)
{
    ScriptedPointer pointer(where, std::move(drag));
    // The pointer lives on this stack frame, so the frame must let go of it before the function
    // returns.
    frame->setPointerSource(&pointer);
    frame->mouseDown(where, buttons);
    frame->setPointerSource(nullptr);
}

} // namespace kittest
