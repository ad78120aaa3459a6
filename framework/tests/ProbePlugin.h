// A small plug-in on EffectBase: three host parameters (one without
// identifier), one unlisted parameter and three programs. Shared by the
// in-process tests and the test module.
#pragma once

#include "framework/EffectBase.h"

class ProbePlugin : public EffectBase {
public:
    static constexpr VstInt32 kPrograms = 3;

    explicit ProbePlugin(ParsedValue parsed = ParsedValue::kStoreInProgram);

    // Counts what the listeners heard.
    int gainChanges = 0;
    int timeChanges = 0;

private:
    void onGain(EffectParameter&) { ++gainChanges; }
    void onTime(EffectParameter&) { ++timeChanges; }
};
