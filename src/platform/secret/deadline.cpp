#include "platform/secret/deadline.h"

namespace quorvel::platform {

Deadline::Deadline(std::chrono::milliseconds limit)
    : cancellable_(g_cancellable_new()), end_(std::chrono::steady_clock::now() + limit) {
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
