#include "platform/serial_queue.h"

#include <pthread.h>

namespace quorvel::platform {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()), thread_(run, state_, label_) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->wake.notify_all();
    if (!thread_.joinable()) return;
    if (isCurrent())
        thread_.detach();  // the running task is this destructor's caller: it cannot be waited for
    else
        thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        state_->work.push_back(std::move(work));
    }
    state_->wake.notify_one();
}

void SerialQueue::drain() {
    if (isCurrent()) return;
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    async([&] {
        std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

void SerialQueue::run(std::shared_ptr<State> state, std::string label) {
    // Thread names are limited to 15 bytes; our labels fit.
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->closing || !state->work.empty(); });
        if (state->work.empty()) return;
        auto work = std::move(state->work.front());
        state->work.pop_front();
        lock.unlock();
        work();
        // Its captures go before the lock is taken again: the last one may
        // be the queue itself, whose destructor takes the lock.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace quorvel::platform
