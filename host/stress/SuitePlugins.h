// The five libraries of the suite as the stress tests load them, and a real
// parent window for their editors on a private X server when one can be had.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "EditorThreads.h"
#include "host/hostile/HostileSequence.h"
#include "platform/tests/XServer.h"

namespace stress {

struct SuitePlugin {
    const char* name;
    const char* path;
};

inline const SuitePlugin kSuitePlugins[] = {
    {"Vandrelizer", VANDRELIZER_PATH}, {"VandrelEQ", VANDRELEQ_PATH}, {"chorus", CHORUS_PATH},
    {"reverb", REVERB_PATH},           {"Polytap", POLYTAP_PATH},
};

inline const SuitePlugin kEditorPlugins[] = {
    {"VandrelEQ", VANDRELEQ_PATH}, {"reverb", REVERB_PATH}, {"Polytap", POLYTAP_PATH}};

inline std::ostream& operator<<(std::ostream& out, const SuitePlugin& plugin) { return out << plugin.name; }

// gtest's name for a case of a suite instantiated over kSuitePlugins.
struct PluginName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return info.param.name;
    }
};

// The X server of the tests, and a top-level window of the host's own on the
// thread that first asks, the parent an editor opens in. On a machine without
// Xvfb there is none, and editors are only driven without a window (rect,
// idle, close, keys, knob mode).
class EditorParent : public hostile::EditorHost {
public:
    static EditorParent& instance();

    // The native window to hand to effEditOpen, or null.
    void* window() const override { return window_ ? window_->window() : nullptr; }
    // What a host's message loop does between idle calls.
    void pump() const override
    {
        if (window_)
            window_->pump();
    }

private:
    EditorParent();

    TestXServer server_;
    std::unique_ptr<ParentWindow> window_;
};

} // namespace stress
