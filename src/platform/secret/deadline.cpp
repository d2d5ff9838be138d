#include "platform/secret/deadline.h"

namespace quorvel::platform {

Deadline::Deadline(std::chrono::steady_clock::time_point end) : cancellable_(g_cancellable_new()), end_(end) {
    timer_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_until(lock, end_, [this] { return finished_; })) g_cancellable_cancel(cancellable_.get());
    });
}

Deadline::~Deadline() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    timer_.join();
}

}  // namespace quorvel::platform
