// When a plug-in takes fxhost down with it, one line on stderr says so and no
// unfinished output is left behind; then the process ends by the same signal.
#pragma once

#include <string>

namespace fxhost {

// One unfinished file per job of a batch.
constexpr int kMaxUnfinishedFiles = 64;

// Installs the handlers; once, before the first plug-in is loaded.
void reportCrashes();
// The library named in the line (the one last opened).
void setCrashSubject(const std::string& pluginPath);
// A file to remove if the process dies now ("" when there is none any more).
void setUnfinishedFile(int slot, const std::string& path);

} // namespace fxhost
