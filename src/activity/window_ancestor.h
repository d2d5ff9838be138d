// A recorder that shows no window of its own (a terminal's pw-record, an
// app's recording helper of another name) is shown by whoever started it:
// its nearest ancestor in the same login session whose application shows a
// window. The walk never leaves the session (another user, another login)
// and stops at the session's launcher, the process init started.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel {

// What the walk reads, from data the caller already has (one snapshot's
// process table and window list).
struct AncestryReads {
    std::function<int32_t(int32_t pid)> parent;                      // 0 when unknown
    std::function<std::optional<std::string>(int32_t pid)> session;  // nothing when unknown
    std::function<int32_t(int32_t pid)> root;                        // the application root
    std::function<bool(int32_t root)> showsWindows;                  // a titled on-screen window of that root
};

// The application root of the nearest ancestor of `root` that shows a
// window, 0 when none does within the session; at most 30 steps up.
int32_t windowAncestor(int32_t root, const AncestryReads& reads);

}  // namespace quorvel
