// The base of the kit's editors: the editor of one effect, whose frame exists
// between the host's open and close requests.
#pragma once

#include <atomic>

#include "Frame.h"
#include "ParameterChanges.h"
#include "shell/AudioEffect.h"

class AEffGUIEditor : public AEffEditor, public CFrameOwner {
public:
    // Becomes the effect's editor (which sets the has-editor flag); the effect deletes it.
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // The editor's rectangle, which the constructor of a subclass sets, at
    // the editor scale: the frame's while open, else the one a frame made
    // now would have (platform::editorScale).
    VstInt32 getRect(ERect** rect) override;
    // Remembers the host's window; a subclass then makes its frame in it.
    VstInt32 open(void* ptr) override;
    // Deletes the frame if the subclass has left it.
    void close() override;
    // Handles the window's events, runs update() when one was posted and
    // updateParameter for each parameter changed since (while the frame
    // exists), then redraws the dirty views.
    void idle() override;
    // Safe from any thread: asks for update() at the next idle.
    void postUpdate() override;
    // Circular, relative circular or linear (CKnobMode); other modes are refused.
    VstInt32 setKnobMode(VstInt32 mode) override;
    VstInt32 getKnobMode() const override { return knobMode; }

    // The effect tells the editor of parameter changes here, from any thread
    // and without waiting: the number is noted for the next idle.
    virtual void setParameter(VstInt32 index, float value);
    // A drag of the parameter starts / ends: the host hears of it.
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;

    CFrame* getFrame() const { return frame; }

protected:
    // On the editor's thread, at idle, once for each parameter noted since
    // the last idle, numbers beyond the effect's parameters included.
    virtual void updateParameter(VstInt32 index) { (void)index; }
    // Forgets the noted changes: an editor that opens reads every value afresh.
    void forgetChanges() { changes.clear(); }

    ERect rect;
    CFrame* frame;

private:
    ERect shownRect; // rect at the editor scale, as the host is told

    std::atomic<bool> updatePosted;
    ParameterChanges changes;
    VstInt32 knobMode;
};
