// Where a tapped stream's channels go on the tap's two.
#include <gtest/gtest.h>

#include "platform/linux/audio_model/channel_map.h"

namespace quorvel::platform::audio_model {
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

}  // namespace
}  // namespace quorvel::platform::audio_model
