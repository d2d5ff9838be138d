// The end of standard input is the owner's way to end a long-running job.
#pragma once

#include <functional>

namespace quorvel {

// Starts a detached thread that reads and discards standard input until end
// of file, then runs `atEnd` and ends the process with status 0.
void startStdinWatcher(std::function<void()> atEnd);

// The same rule for commands without a late stop action: the watcher runs
// `closeAction` at end of file; the calling thread parks in the main run loop.
[[noreturn]] void untilStdinCloses(std::function<void()> closeAction);

}  // namespace quorvel
