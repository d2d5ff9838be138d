// The process tap's pure pieces: the channel map and the cycle ring.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/pipewire/channel_map.h"
#include "platform/pipewire/cycle_ring.h"

namespace quorvel::platform::pipewire {
namespace {

struct ChannelCase {
    const char* position;
    uint32_t index;
    bool left;
    bool right;
};

class ChannelMapTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelMapTest, MapsPositionOntoTheTapsTwoChannels) {
    const auto& c = GetParam();
    TapChannels channels = tapChannelsFor(c.position, c.index);
    EXPECT_EQ(channels.left, c.left) << c.position << " #" << c.index;
    EXPECT_EQ(channels.right, c.right) << c.position << " #" << c.index;
}

INSTANTIATE_TEST_SUITE_P(Positions, ChannelMapTest,
                         ::testing::Values(ChannelCase{"FL", 1, true, false}, ChannelCase{"FR", 0, false, true},
                                           ChannelCase{"MONO", 0, true, true}, ChannelCase{"FC", 2, true, true},
                                           ChannelCase{"RL", 4, true, false}, ChannelCase{"SL", 5, true, false},
                                           ChannelCase{"RR", 3, false, true}, ChannelCase{"SR", 6, false, true},
                                           ChannelCase{"LFE", 3, false, false},
                                           ChannelCase{"AUX0", 0, true, false}, ChannelCase{"AUX1", 1, false, true},
                                           ChannelCase{"", 7, false, true}, ChannelCase{"", 4, true, false}));

std::vector<float> counting(uint32_t samples, float from) {
    std::vector<float> values(samples);
    std::iota(values.begin(), values.end(), from);
    return values;
}

bool pushCopy(CycleRing& ring, const std::vector<float>& cycle) {
    return ring.push(uint32_t(cycle.size()), [&](float* into) { std::copy(cycle.begin(), cycle.end(), into); });
}

TEST(CycleRingTest, HandsOutWholeCyclesInOrderAcrossTheWrap) {
    CycleRing ring(100);
    std::vector<float> out;
    float next = 0;
    for (int round = 0; round < 50; ++round) {
        // 3 + 1 header cells never divide 100 evenly against 30 + 1: records wrap at every offset.
        auto a = counting(30, next), b = counting(3, next + 30);
        next += 33;
        ASSERT_TRUE(pushCopy(ring, a));
        ASSERT_TRUE(pushCopy(ring, b));
        ASSERT_TRUE(ring.pop(out));
        EXPECT_EQ(out, a);
        ASSERT_TRUE(ring.pop(out));
        EXPECT_EQ(out, b);
        EXPECT_FALSE(ring.pop(out));
    }
    EXPECT_EQ(ring.dropped(), 0u);
}

TEST(CycleRingTest, DropsWholeCyclesWhenFullNeverPartOfOne) {
    CycleRing ring(64);
    auto first = counting(40, 0), second = counting(40, 100), third = counting(10, 200);
    ASSERT_TRUE(pushCopy(ring, first));
    EXPECT_FALSE(pushCopy(ring, second));  // 41 cells do not fit beside 41
    ASSERT_TRUE(pushCopy(ring, third));
    EXPECT_EQ(ring.dropped(), 1u);
    std::vector<float> out;
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, first);
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, third);
    EXPECT_FALSE(ring.pop(out));
    // Room again once read.
    EXPECT_TRUE(pushCopy(ring, second));
    ASSERT_TRUE(ring.pop(out));
    EXPECT_EQ(out, second);
}

TEST(CycleRingTest, ACycleLargerThanTheRingIsDropped) {
    CycleRing ring(16);
    EXPECT_FALSE(pushCopy(ring, counting(16, 0)));
    EXPECT_EQ(ring.dropped(), 1u);
}

}  // namespace
}  // namespace quorvel::platform::pipewire
