// A cancellable that cancels itself when a time limit passes, so that a
// frozen or absent service fails the calls that use it instead of hanging.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/secret/glib_handles.h"

namespace quorvel::platform {

class Deadline {
public:
    explicit Deadline(std::chrono::steady_clock::time_point end);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }
    std::chrono::steady_clock::time_point end() const { return end_; }
    bool passed() const { return g_cancellable_is_cancelled(cancellable_.get()); }

private:
    GObjectPtr<GCancellable> cancellable_;
    std::chrono::steady_clock::time_point end_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread timer_;
};

}  // namespace quorvel::platform
