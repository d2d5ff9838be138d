// The real-time ring: whole cycles in order, whole cycles dropped when full.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>

#include "platform/linux/audio_model/cycle_ring.h"

namespace quorvel::testing {
namespace {

using platform::audio_model::CycleRing;
using namespace std::chrono_literals;

// Longer than any test may take: a consumer that is never woken waits this
// long, and the generous deadline below catches it instead.
constexpr auto kForever = std::chrono::milliseconds(3600 * 1000);
constexpr auto kDeadline = 30s;

std::vector<uint8_t> cycleOf(uint8_t mark, size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), mark);
    return bytes;
}

TEST(CycleRing, KeepsCyclesWholeAndInOrderAcrossTheWrap) {
    CycleRing ring(256);
    std::vector<uint8_t> out;
    // Sizes chosen so that records straddle the end of the buffer.
    for (int round = 0; round < 40; ++round) {
        auto a = cycleOf(uint8_t(round), 60 + round % 7), b = cycleOf(uint8_t(round + 100), 90);
        ASSERT_TRUE(ring.push(a.data(), uint32_t(a.size())));
        ASSERT_TRUE(ring.push(b.data(), uint32_t(b.size())));
        ASSERT_TRUE(ring.pop(out));
        EXPECT_EQ(out, a);
        ASSERT_TRUE(ring.pop(out));
        EXPECT_EQ(out, b);
    }
    EXPECT_FALSE(ring.pop(out));
    EXPECT_EQ(ring.dropped(), 0u);
}

TEST(CycleRing, DropsWholeCyclesWhenFullAndResumesAfterwards) {
    CycleRing ring(256);
    auto cycle = cycleOf(1, 100);
    EXPECT_TRUE(ring.push(cycle.data(), 100));
    EXPECT_TRUE(ring.push(cycle.data(), 100));
    EXPECT_FALSE(ring.push(cycle.data(), 100)) << "only 40 bytes left: the cycle is dropped, not cut";
    EXPECT_EQ(ring.dropped(), 1u);
    std::vector<uint8_t> out;
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, cycle);
    EXPECT_TRUE(ring.push(cycle.data(), 100));
    int popped = 0;
    while (ring.pop(out)) {
        EXPECT_EQ(out, cycle);
        ++popped;
    }
    EXPECT_EQ(popped, 2);
}

TEST(CycleRing, ProducerAndConsumerOnTwoThreadsLoseNothingThatFits) {
    CycleRing ring(1 << 16);
    constexpr uint32_t kCycles = 20000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kCycles; ++i)
            while (!ring.push(&i, sizeof i)) std::this_thread::yield();
    });
    std::vector<uint8_t> out;
    uint32_t expected = 0;
    while (expected < kCycles) {
        if (!ring.pop(out)) continue;
        ASSERT_EQ(out.size(), sizeof expected);
        uint32_t value;
        std::memcpy(&value, out.data(), sizeof value);
        ASSERT_EQ(value, expected);
        ++expected;
    }
    producer.join();
}

struct WakeCase {
    const char* name;
    size_t wakeBytes;
};

void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class CycleRingWake : public ::testing::TestWithParam<WakeCase> {};

// The consumer sleeps whenever the ring holds less than the wake-up size: a
// lost wake-up leaves it asleep for good.
TEST_P(CycleRingWake, ASleepingConsumerIsWokenOnceTheWakeUpSizeIsThere) {
    CycleRing ring(1 << 12, GetParam().wakeBytes);
    constexpr uint32_t kCycles = 2000;
    // Enough cycles after the last one counted to pass the wake-up size once more.
    const uint32_t padding = uint32_t(GetParam().wakeBytes / sizeof(uint32_t)) + 1;
    auto consumer = std::async(std::launch::async, [&] {
        std::vector<uint8_t> out;
        for (uint32_t expected = 0; expected < kCycles;) {
            if (!ring.pop(out)) {
                ring.waitForCycles(kForever);
                continue;
            }
            uint32_t value;
            std::memcpy(&value, out.data(), sizeof value);
            if (value != expected) return false;
            ++expected;
        }
        return true;
    });
    for (uint32_t i = 0; i < kCycles + padding; ++i) {
        while (!ring.push(&i, sizeof i)) std::this_thread::yield();
        if (i % 3 == 0) std::this_thread::yield();  // let the consumer catch up and sleep
    }
    ASSERT_EQ(consumer.wait_for(kDeadline), std::future_status::ready) << "the consumer was not woken";
    EXPECT_TRUE(consumer.get());
}

INSTANTIATE_TEST_SUITE_P(WakeUpSizes, CycleRingWake,
                         ::testing::Values(WakeCase{"EveryCycle", 1}, WakeCase{"SeveralCycles", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CycleRing, WakeConsumerEndsTheWaitOnAnEmptyRing) {
    CycleRing ring(256);
    auto consumer = std::async(std::launch::async, [&] { ring.waitForCycles(kForever); });
    ring.wakeConsumer();
    EXPECT_EQ(consumer.wait_for(kDeadline), std::future_status::ready);
}

TEST(CycleRing, OneConsumerClaimAtATime) {
    CycleRing ring(256);
    EXPECT_TRUE(ring.claimConsumer());
    EXPECT_FALSE(ring.claimConsumer()) << "a second consumer must wait for the first";
    ring.releaseConsumer();
    EXPECT_TRUE(ring.claimConsumer());
}

}  // namespace
}  // namespace quorvel::testing
