#include "base/process_end.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

// Long enough for any owner that reads; short enough that an owner that does
// not still sees the process end at once.
constexpr auto kFlushBudget = std::chrono::milliseconds(100);

struct FlushDone {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
};

}  // namespace

void endProcess(int status) {
    // Another thread may sit in fwrite on a full pipe, holding stdout's lock,
    // and an owner that stopped reading never frees it: flush on a helper
    // thread and end without it once the budget is spent.
    try {
        auto flush = std::make_shared<FlushDone>();
        std::thread([flush] {
            std::fflush(stdout);
            std::lock_guard lock(flush->mutex);
            flush->done = true;
            flush->wake.notify_all();
        }).detach();
        std::unique_lock lock(flush->mutex);
        flush->wake.wait_for(lock, kFlushBudget, [&] { return flush->done; });
    } catch (...) {
        // No thread to spare: end without the flush rather than risk waiting for good.
    }
    _exit(status);
}

}  // namespace quorvel
