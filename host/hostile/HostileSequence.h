// Hostile and careless hosts: reproducible random sequences of the calls a
// host can make, with values no host should send. A fault shows as a broken
// invariant checked after every call (descriptor fields that must not move,
// the current program in range, texts inside their rooms, blocks inside their
// frames), or as a plug-in that what a host does to reset it cannot bring back
// to finite output. Shared by the stress tests and fxhost check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/loader/PluginHost.h"

namespace hostile {

// Where the call being made is written down before it is made, so that a
// crash or a sanitizer report can say what led there.
class Journal {
public:
    virtual void record(const char* call) = 0;

protected:
    ~Journal() = default;
};

// The host's window an editor opens in (null when there is none) and what a
// host's message loop does between idle calls.
class EditorHost {
public:
    virtual void* window() const = 0;
    virtual void pump() const = 0;

protected:
    ~EditorHost() = default;
};

struct Totals {
    long sequences = 0;
    long calls = 0;
    long blocks = 0;
    long long frames = 0;
    long editorsOpened = 0;
};

constexpr int kSequences = 24;
constexpr int kCallsPerSequence = 400;
constexpr uint32_t kFirstSeed = 20240611;

// Sequence s of a run: its seed, and what its host reports (pins, time
// information, automation state, tempo), varied from sequence to sequence.
uint32_t sequenceSeed(uint32_t firstSeed, int s);
host::HostState sequenceState(int s);

// One sequence of up to `calls` hostile calls on one instance; it stops early
// at a fault that leaves the instance unsafe to drive on. Returns each fault
// found, with the call it came after (none: it held).
std::vector<std::string> runSequence(host::HostedPlugin& plugin, uint32_t seed, int calls, Totals& totals,
                                     Journal& journal, const EditorHost& editor);

// Every parameter value of every built-in program, as a fresh instance has them.
std::vector<std::vector<float>> programValues(host::HostedPlugin& fresh);

// What a host does to start afresh without reloading: a sane rate and block
// size, a built-in program with its values as a fresh instance has them, a
// stop and a start. Clean input must then give finite output, whatever came
// before. Returns the fault, or an empty text.
std::string recover(host::HostedPlugin& plugin, uint32_t seed, VstInt32 program,
                    const std::vector<std::vector<float>>& programValues, Journal& journal);

} // namespace hostile
