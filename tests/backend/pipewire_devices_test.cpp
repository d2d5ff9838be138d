// Device properties of the PipeWire backend against the private session.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "audio/devices.h"
#include "audio/properties.h"
#include "backend/pipewire_fixture.h"
#include "platform/audio_statuses.h"
#include "platform/serial_queue.h"
#include "support/graph_peers.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
namespace pw = platform::pipewire;

std::optional<Device> named(const std::string& uid) {
    for (const auto& device : devices())
        if (device.uid == uid) return device;
    return std::nullopt;
}

using PipeWireDevices = PipeWireTest;

TEST_F(PipeWireDevices, SessionDevicesHaveTheirDirectionsAndDefaults) {
    auto speaker = named("spk"), microphone = named("vmic"), feed = named("mic_feed");
    ASSERT_TRUE(speaker && microphone && feed);
    EXPECT_EQ(speaker->name, "Speakers");
    EXPECT_TRUE(speaker->output);
    EXPECT_FALSE(speaker->input) << "a sink's monitor is not an input stream";
    EXPECT_TRUE(microphone->input);
    EXPECT_FALSE(microphone->output);
    EXPECT_EQ(defaultDevice(true), microphone->id);
    EXPECT_EQ(defaultDevice(false), speaker->id);
    EXPECT_EQ(deviceByUID("vmic"), microphone->id);
    EXPECT_FALSE(deviceByUID("VMIC"));
}

TEST_F(PipeWireDevices, IdsAreUniqueStableAndNeverReserved) {
    auto first = devices();
    ASSERT_FALSE(first.empty());
    std::set<AudioObjectID> seen;
    for (const auto& device : first) {
        EXPECT_GT(device.id, 1u);
        EXPECT_TRUE(seen.insert(device.id).second) << device.uid;
    }
    auto second = devices();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].id, second[i].id);
}

TEST_F(PipeWireDevices, NewNodeIsSeenWithItsRawNameAndGoneAfterwards) {
    std::optional<AudioObjectID> id;
    {
        VirtualNode sink("quorvel_test_tab_sink",
                         "media.class=Audio/Sink node.description=\"Tab\\tName\\nX\" audio.position=[FL FR]");
        ASSERT_TRUE(sink.appeared());
        auto device = named("quorvel_test_tab_sink");
        ASSERT_TRUE(device);
        EXPECT_EQ(device->name, "Tab\tName\nX");
        EXPECT_TRUE(device->output);
        EXPECT_NE(defaultDevice(false), device->id);
        id = device->id;
    }
    ASSERT_TRUE(waitForNode("quorvel_test_tab_sink", false, 5s));
    EXPECT_FALSE(named("quorvel_test_tab_sink"));
    EXPECT_FALSE(string(*id, kAudioDevicePropertyDeviceUID)) << "a vanished device answers nothing";
}

TEST_F(PipeWireDevices, NameFallsBackToNickThenToNothing) {
    VirtualNode nick("quorvel_test_nick", "media.class=Audio/Sink node.nick=Nicky");
    VirtualNode bare("quorvel_test_bare", "media.class=Audio/Sink");
    ASSERT_TRUE(nick.appeared() && bare.appeared());
    auto withNick = named("quorvel_test_nick"), without = named("quorvel_test_bare");
    ASSERT_TRUE(withNick && without);
    EXPECT_EQ(withNick->name, "Nicky");
    EXPECT_FALSE(string(without->id, kAudioObjectPropertyName));
    EXPECT_EQ(without->name, "quorvel_test_bare");
}

struct FormatCase {
    const char* nodeName;
    const char* properties;  // empty: a session device
    uint32_t channels;
};

class PipeWireStreamFormat : public PipeWireTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PipeWireStreamFormat, InputFormatIsInterleavedFloatAtTheGraphRate) {
    const auto& param = GetParam();
    std::unique_ptr<VirtualNode> node;
    if (*param.properties) {
        node = std::make_unique<VirtualNode>(param.nodeName, param.properties);
        ASSERT_TRUE(node->appeared());
    }
    auto id = deviceByUID(param.nodeName);
    ASSERT_TRUE(id);
    auto format = streamFormat(*id);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->mSampleRate, 48000.0);
    EXPECT_EQ(format->mFormatID, platform::kAudioFormatLinearPCM);
    EXPECT_EQ(format->mFormatFlags, platform::kAudioFormatFlagIsFloat | platform::kAudioFormatFlagIsPacked);
    EXPECT_EQ(format->mChannelsPerFrame, param.channels);
    EXPECT_EQ(format->mBytesPerFrame, 4 * param.channels);
    EXPECT_EQ(format->mBytesPerPacket, 4 * param.channels);
    EXPECT_EQ(format->mFramesPerPacket, 1u);
    EXPECT_EQ(format->mBitsPerChannel, 32u);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PipeWireStreamFormat,
    ::testing::Values(FormatCase{"vmic", "", 2},
                      FormatCase{"quorvel_test_mono", "media.class=Audio/Source/Virtual audio.position=[MONO]", 1},
                      FormatCase{"quorvel_test_quad", "media.class=Audio/Source/Virtual audio.position=[FL FR RL RR]",
                                 4}),
    [](const auto& info) { return std::string(info.param.nodeName); });

TEST_F(PipeWireDevices, SinkHasNoInputFormat) {
    auto id = deviceByUID("spk");
    ASSERT_TRUE(id);
    EXPECT_FALSE(streamFormat(*id));
}

TEST_F(PipeWireDevices, ReadsFollowTheSizeRules) {
    auto id = deviceByUID("vmic");
    ASSERT_TRUE(id);
    auto& audio = platform::audio();
    // A fixed-size value: at most `size` bytes, `size` set to bytes written.
    uint32_t value = 0xAAAAAAAA, size = 2;
    auto defaultInput = address(kAudioHardwarePropertyDefaultInputDevice, kAudioObjectPropertyScopeGlobal);
    ASSERT_EQ(audio.getPropertyData(1, defaultInput, size, &value),
              platform::noErr);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(value, (*id & 0xFFFF) | 0xAAAA0000u);
    // The size query tells the whole list; a smaller buffer gets a prefix.
    auto devicesAddress = address(kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal);
    uint32_t listSize = 0;
    ASSERT_EQ(audio.getPropertyDataSize(1, devicesAddress, listSize), platform::noErr);
    ASSERT_GE(listSize, 8u);
    std::vector<AudioObjectID> ids(listSize / 4 + 2, 0);
    uint32_t asked = uint32_t(ids.size() * 4);
    ASSERT_EQ(audio.getPropertyData(1, devicesAddress, asked, ids.data()), platform::noErr);
    EXPECT_EQ(asked, listSize);
    uint32_t first = 4;
    AudioObjectID one = 0;
    ASSERT_EQ(audio.getPropertyData(1, devicesAddress, first, &one), platform::noErr);
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(one, ids[0]);
    // A text needs room for its whole reference.
    platform::TextRef text = nullptr;
    uint32_t textSize = 4;
    auto uidAddress = address(kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeGlobal);
    EXPECT_NE(audio.getPropertyData(*id, uidAddress, textSize, &text), platform::noErr);
    EXPECT_EQ(text, nullptr);
    uint32_t uidSize = 0;
    ASSERT_EQ(audio.getPropertyDataSize(*id, uidAddress, uidSize), platform::noErr);
    EXPECT_EQ(uidSize, 8u);
}

TEST_F(PipeWireDevices, UnknownObjectsAndPropertiesReadNothing) {
    EXPECT_FALSE(string(0x7FFFFFF0, kAudioDevicePropertyDeviceUID));
    EXPECT_FALSE(scalar<uint32_t>(0x7FFFFFF0, kAudioProcessPropertyIsRunningInput, 0));
    EXPECT_TRUE(list(0x7FFFFFF0, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput).empty());
    auto id = deviceByUID("spk");
    ASSERT_TRUE(id);
    EXPECT_FALSE(scalar<int32_t>(*id, kAudioProcessPropertyPID, 0));
    EXPECT_FALSE(scalar<uint32_t>(1, platform::fourCC("zzzz"), 0));
}

// Devices, taps and aggregate devices share one id space; every call is
// answered by the kind of the id it names, never by another kind's rules.
TEST_F(PipeWireDevices, TapIdsAndDeviceIdsAreNeverMistakenForEachOther) {
    auto& hardware = platform::audio();
    auto microphone = deviceByUID("vmic");
    ASSERT_TRUE(microphone.has_value());
    platform::CATapDescription description;
    description.UUID = "0F1E2D3C-4B5A-4697-8877-665544332211";
    platform::AudioObjectID tap = 0;
    ASSERT_EQ(hardware.createProcessTap(description, tap), platform::noErr);
    EXPECT_NE(tap, *microphone);
    EXPECT_GT(tap, platform::kAudioObjectSystemObject);

    const platform::AudioObjectPropertyAddress format{platform::kAudioTapPropertyFormat, platform::kAudioObjectPropertyScopeGlobal, 0};
    const platform::AudioObjectPropertyAddress uid{platform::kAudioDevicePropertyDeviceUID, platform::kAudioObjectPropertyScopeGlobal, 0};
    uint32_t size = 0;
    EXPECT_EQ(hardware.getPropertyDataSize(tap, format, size), platform::noErr);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(hardware.getPropertyDataSize(tap, uid, size), platform::kTapBadProperty) << "a tap has no device UID";
    EXPECT_NE(hardware.getPropertyDataSize(*microphone, format, size), platform::noErr) << "a device is no tap";
    EXPECT_EQ(hardware.destroyProcessTap(*microphone), platform::kTapUnknownObject);
    EXPECT_EQ(hardware.destroyAggregateDevice(tap), platform::kTapUnknownObject);
    platform::AudioObjectID aggregate = 0;
    EXPECT_EQ(hardware.createAggregateDevice({}, aggregate), platform::kTapBadDescription);

    EXPECT_EQ(hardware.destroyProcessTap(tap), platform::noErr);
    EXPECT_EQ(hardware.getPropertyDataSize(tap, format, size), platform::kStatusUnknownObject) << "gone once destroyed";
    EXPECT_EQ(hardware.destroyProcessTap(tap), platform::kTapUnknownObject);
}

// No daemon reachable: every read fails at once, nothing hangs.
TEST(PipeWireWithoutServer, EveryReadFailsFast) {
    std::string empty = "/tmp/quorvel-no-pipewire-" + std::to_string(getpid());
    mkdir(empty.c_str(), 0700);
    const char* saved = getenv("XDG_RUNTIME_DIR");
    std::string restore = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    auto started = std::chrono::steady_clock::now();
    {
        // Globals first, backend after; the backend ends before they are restored.
        ScopedPlatform scoped(platform::Services{});
        platform::Services services;
        services.audio = std::make_shared<pw::PipeWireHardware>();
        platform::install(std::move(services));
        EXPECT_TRUE(devices().empty());
        EXPECT_EQ(defaultDevice(true), 0u);
        EXPECT_TRUE(list(1, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal).empty());
        uint32_t size = 0;
        EXPECT_EQ(platform::audio().getPropertyDataSize(1, address(kAudioHardwarePropertyDevices,
                                                                   kAudioObjectPropertyScopeGlobal),
                                                        size),
                  platform::kStatusNoAudioServer);
        platform::SerialQueue queue("quorvel-audio");
        platform::AudioDeviceIOProcID proc = 0;
        EXPECT_EQ(platform::audio().createIOProcID(2, queue, [](const platform::AudioBufferList&) {}, proc),
                  platform::kStatusNoAudioServer);
        platform::install({});
    }
    auto elapsed = std::chrono::steady_clock::now() - started;
    if (saved) setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    rmdir(empty.c_str());
    EXPECT_LT(elapsed, 1s);
}

}  // namespace
}  // namespace quorvel::testing
