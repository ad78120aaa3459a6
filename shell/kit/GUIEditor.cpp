/*
 * Runs an editor between the host's open and close. Parameter changes and update requests leave
 * marks when they arrive, and idle() later turns them into calls on the subclass, followed by a
 * redraw. Edits go the other way, from the frame through here to the effect.
 */
#include "GUIEditor.h"

#include "KitTypes.h"
#include "platform/Window.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect)
    : AEffEditor(effect), rect{0, 0, 0, 0}, frame(nullptr), shownRect{0, 0, 0, 0}, updatePosted(false),
      knobMode(kCircularMode)
{
    if (effect)
        effect->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor()
{
    delete frame;
    frame = nullptr;
}

VstInt32 AEffGUIEditor::getRect(ERect** result)
{
    const int scale = frame ? (int)frame->getScale() : platform::editorScale(systemWindow);
    // At scale 2 a right edge of 400 is told as 800. The result lives in a member because the host
    // gets a pointer to it.
    shownRect = {(int16_t)(rect.top * scale), (int16_t)(rect.left * scale), (int16_t)(rect.bottom * scale),
                 (int16_t)(rect.right * scale)};
    *result = &shownRect;
    return 1;
}

VstInt32 AEffGUIEditor::open(void* ptr)
{
    AEffEditor::open(ptr);
    return 1;
}

void AEffGUIEditor::close()
{
    delete frame;
    frame = nullptr;
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    platform::pumpEvents();
    // The flag is cleared before update() runs, so a request posted during update() is kept for
    // the next idle.
    if (updatePosted.exchange(false))
        update();
    // Without a frame the noted changes stay marked.
    if (frame) {
        changes.take([this](VstInt32 index) { updateParameter(index); });
        frame->idle();
    }
}

void AEffGUIEditor::postUpdate()
{
    updatePosted = true;
}

VstInt32 AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    if (mode != kCircularMode && mode != kRelativCircularMode && mode != kLinearMode)
        return 0;
    knobMode = mode;
    return 1;
}

void AEffGUIEditor::setParameter(VstInt32 index, float value)
{
    (void)value; // the editor reads the effect's value when it updates
    changes.mark(index);
}

bool AEffGUIEditor::beginEdit(VstInt32 index)
{
    // The cast gives null for a missing effect or one of another type, and the edit is then
    // refused.
    AudioEffectX* host = dynamic_cast<AudioEffectX*>(effect);
    return host && host->beginEdit(index);
}

bool AEffGUIEditor::endEdit(VstInt32 index)
{
    AudioEffectX* host = dynamic_cast<AudioEffectX*>(effect);
    return host && host->endEdit(index);
}
