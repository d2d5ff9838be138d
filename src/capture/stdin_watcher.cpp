#include "capture/stdin_watcher.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/process_end.h"
#include "platform/main_loop.h"

namespace quorvel {
namespace {

// Reads in fixed-size blocks: a line that never ends must not grow memory.
void discardUntilEndOfFile() {
    char block[4096];
    for (;;) {
        ssize_t got = read(0, block, sizeof block);
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        return;  // end of file, or standard input is unusable
    }
}

}  // namespace

void startStdinWatcher(std::function<void()> atEnd) {
    std::thread([atEnd = std::move(atEnd)] {
        discardUntilEndOfFile();
        if (atEnd) atEnd();
        endProcess(0);
    }).detach();
}

void untilStdinCloses(std::function<void()> closeAction) {
    startStdinWatcher(std::move(closeAction));
    platform::runMainLoop();
    endProcess(0);
}

}  // namespace quorvel
