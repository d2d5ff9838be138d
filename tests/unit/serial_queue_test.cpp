#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "platform/serial_queue.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using platform::SerialQueue;

// Generous: only a queue that never ends misses it.
constexpr auto kEnds = 10s;

// A shared queue that reports when its destructor has returned.
std::shared_ptr<SerialQueue> observedQueue(std::promise<void>& destroyed) {
    return std::shared_ptr<SerialQueue>(new SerialQueue("quorvel-test"), [&destroyed](SerialQueue* queue) {
        delete queue;
        destroyed.set_value();
    });
}

// A reader's per-cycle block keeps its queue alive; when the block's task is
// the last holder, the queue ends on its own thread and must not wait for itself.
TEST(SerialQueueTest, ATaskHoldingTheLastReferenceEndsTheQueue) {
    std::promise<void> destroyed;
    auto ended = destroyed.get_future();
    auto queue = observedQueue(destroyed);
    std::promise<void> ran;
    queue->async([keep = queue, &ran] { ran.set_value(); });
    queue.reset();
    ASSERT_EQ(ran.get_future().wait_for(kEnds), std::future_status::ready);
    EXPECT_EQ(ended.wait_for(kEnds), std::future_status::ready);
}

TEST(SerialQueueTest, ReleasedFromAnotherThreadRunsWhatWasQueuedFirst) {
    std::vector<int> order;
    {
        SerialQueue queue("quorvel-test");
        for (int i = 0; i < 3; ++i) queue.async([&order, i] { order.push_back(i); });
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(SerialQueueTest, DrainWaitsForEverySubmittedTask) {
    SerialQueue queue("quorvel-test");
    int done = 0;
    for (int i = 0; i < 5; ++i) queue.async([&done] { ++done; });
    queue.drain();
    EXPECT_EQ(done, 5);
}

}  // namespace
}  // namespace quorvel
