// A serial queue: one named thread that runs submitted work in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quorvel::platform {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    // Runs what is queued, then ends the thread. Safe on the queue's own
    // thread (a task may hold the last reference to its queue): the thread
    // then finishes the queued work on its own and ends.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> work);
    // Waits until everything submitted so far has run (for tests and teardown).
    void drain();
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    // What the thread uses; it shares it, so it never touches a freed queue.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> work;
        bool closing = false;
    };
    static void run(std::shared_ptr<State> state, std::string label);

    std::string label_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace quorvel::platform
