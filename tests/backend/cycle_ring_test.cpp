// The real-time ring: whole cycles in order, whole cycles dropped when full.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>

#include "platform/pipewire/cycle_ring.h"

namespace quorvel::testing {
namespace {

using platform::pipewire::CycleRing;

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
    EXPECT_FALSE(ring.push(cycle.data(), 100)) << "only 48 bytes left: the cycle is dropped, not cut";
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

}  // namespace
}  // namespace quorvel::testing
