// Finding a running browser's processes and, among them, the browser process
// itself (the one that owns the profile, the windows and the endpoint).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser/process_facts.h"
#include "platform/desktop.h"

namespace quorvel::platform::browser {

// The processes registered under the identifier, and those whose short name
// or executable is named so (the identifier the caller has may be a process
// name: Chromium rewrites its own /proc environment, so CHROME_DESKTOP is
// often unreadable for the browser itself). Ascending pids. `processes`
// holds the caller's last scan of the process table.
std::vector<int32_t> browserProcesses(Desktop& desktop, ProcessFacts& processes, const std::string& applicationId);

// The process that is no helper (Chromium's helpers carry --type=,
// Firefox's -contentproc) and that started helpers (crash handlers are no
// helpers either); else the first that is no helper.
std::optional<int32_t> mainBrowserProcess(ProcessFacts& processes, const std::vector<int32_t>& pids);

// The processes of `pids` that belong to the one browser instance (one
// profile) that `member` belongs to: the browser process found from `member`
// upwards (the first of `pids` without --type= on the way to the top; `member`
// itself when there is none) and every one of `pids` below it. Ascending pids.
std::vector<int32_t> instanceProcesses(ProcessFacts& processes, const std::vector<int32_t>& pids, int32_t member);

}  // namespace quorvel::platform::browser
