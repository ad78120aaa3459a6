// The equaliser as hosts get it: Equaliser plus its editor, which hears of
// every parameter change, whether from the host, a program or the editor.
#pragma once

#include "Equaliser.h"

class AEffGUIEditor;

// Set once an editor could not be created for lack of memory; from then on
// the library's entry function refuses to make plug-ins.
extern bool equaliserOutOfMemory;

class EqualiserEdit : public Equaliser {
public:
    explicit EqualiserEdit(audioMasterCallback audioMaster);
    ~EqualiserEdit() override;

    void setParameter(VstInt32 index, float value) override;

private:
    AEffGUIEditor* gui = nullptr; // the editor, null when there is none
};
