#include <gtest/gtest.h>

#include "audio/devices.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_platform.h"
#include "unit/capture_output.h"

namespace quorvel {
namespace {

using platform::kStatusUnknownObject;
using testing::FakeAudioHardware;

class PropertyAccess : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    testing::ScopedPlatform installed{{.audio = hardware}};
};

TEST_F(PropertyAccess, ScalarKeepsInitialBytesThePlatformDidNotWrite) {
    hardware->setScalar<uint32_t>(50, kAudioProcessPropertyPID, 0x11223344u);
    hardware->property(50, kAudioProcessPropertyPID).deliveredBytes = 2;
    auto value = scalar<uint32_t>(50, kAudioProcessPropertyPID, 0xAABBCCDDu);
    ASSERT_TRUE(value);
    // Little-endian: the two written low bytes, then the initial high bytes.
    EXPECT_EQ(*value, 0xAABB3344u);
}

TEST_F(PropertyAccess, UnknownObjectGivesNothing) {
    EXPECT_EQ(scalar<uint32_t>(77, kAudioProcessPropertyPID, 0), std::nullopt);
    EXPECT_EQ(string(77, kAudioDevicePropertyDeviceUID), std::nullopt);
    EXPECT_TRUE(list(77, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput).empty());
}

TEST_F(PropertyAccess, ListKeepsAnnouncedLengthWhenFewerBytesArrive) {
    hardware->setList(1, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal, {5, 6});
    hardware->property(1, kAudioHardwarePropertyProcessObjectList).deliveredBytes = 4;
    EXPECT_EQ(list(1, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal),
              (std::vector<AudioObjectID>{5, 0}));
}

TEST_F(PropertyAccess, ListSizeIsWholeIdsOnly) {
    hardware->setList(1, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal, {5, 6});
    hardware->property(1, kAudioHardwarePropertyProcessObjectList).announcedSize = 6;
    EXPECT_EQ(list(1, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal),
              (std::vector<AudioObjectID>{5}));
    hardware->property(1, kAudioHardwarePropertyProcessObjectList).announcedSize = 3;
    EXPECT_TRUE(list(1, kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal).empty());
}

TEST_F(PropertyAccess, NullTextReferenceIsNothing) {
    hardware->property(9, kAudioObjectPropertyName).nullText = true;
    EXPECT_EQ(string(9, kAudioObjectPropertyName), std::nullopt);
}

std::string printedDevices() { return testing::printedBy(listDevices); }

TEST_F(PropertyAccess, DeviceListLinesAndDefaults) {
    hardware->addDevice(10, "mic.uid", "Built-in Mic", 1, 0);
    hardware->addDevice(11, "both.uid", "Head\tset\nX", 1, 1);
    hardware->addDevice(12, "tab\tuid", std::nullopt, 0, 1);
    hardware->addDevice(13, "quorvel-0000", "ours", 1, 1);
    hardware->addDevice(14, "QUORVEL-ABC", "not ours", 0, 1);
    hardware->addDevice(15, "silent", "No streams", 0, 0);
    hardware->setScalar<AudioObjectID>(1, kAudioHardwarePropertyDefaultInputDevice, 10);
    hardware->setScalar<AudioObjectID>(1, kAudioHardwarePropertyDefaultOutputDevice, 11);
    EXPECT_EQ(printedDevices(),
              "capture\t1\tmic.uid\tBuilt-in Mic\n"
              "capture\t0\tboth.uid\tHead set X\n"
              "render\t1\tboth.uid\tHead set X\n"
              "render\t0\ttab\tuid\ttab uid\n"
              "render\t0\tQUORVEL-ABC\tnot ours\n");
}

TEST_F(PropertyAccess, DeviceNamesOfIllFormedUTF8AreRepairedAndUidsKept) {
    struct Case {
        const char* name;
        const char* printed;
    };
    const Case cases[] = {
        {"Mic \xFF", "Mic \xEF\xBF\xBD"},
        {"USB \xC3", "USB \xEF\xBF\xBD"},
        {"\xC3\xA9" "cho", "\xC3\xA9" "cho"},
        {"A\xED\xA0\x80\tB", "A\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD B"},
    };
    for (const auto& c : cases) {
        hardware = std::make_shared<FakeAudioHardware>();
        testing::ScopedPlatform scope{{.audio = hardware}};
        hardware->addDevice(10, "uid\xFF", c.name, 1, 0);
        EXPECT_EQ(printedDevices(), std::string("capture\t0\tuid\xFF\t") + c.printed + "\n") << c.name;
    }
}

TEST_F(PropertyAccess, UnreadableDefaultsMarkNothing) {
    hardware->addDevice(10, "mic.uid", "Mic", 1, 0);
    EXPECT_EQ(printedDevices(), "capture\t0\tmic.uid\tMic\n");
    EXPECT_EQ(defaultDevice(true), 0u);
}

TEST_F(PropertyAccess, NoDevicesPrintsNothing) { EXPECT_EQ(printedDevices(), ""); }

TEST_F(PropertyAccess, DeviceWithoutUidIsLeftOut) {
    hardware->addDevice(10, "mic.uid", "Mic", 1, 0);
    hardware->property(10, kAudioDevicePropertyDeviceUID).status = kStatusUnknownObject;
    EXPECT_TRUE(devices().empty());
}

TEST_F(PropertyAccess, DeviceByUIDIsExact) {
    hardware->addDevice(10, "Mic.UID", "Mic", 1, 0);
    hardware->addDevice(13, "quorvel-1", "ours", 1, 0);
    EXPECT_EQ(deviceByUID("Mic.UID"), 10u);
    EXPECT_EQ(deviceByUID("mic.uid"), std::nullopt);
    EXPECT_EQ(deviceByUID("quorvel-1"), std::nullopt);
    EXPECT_EQ(deviceByUID(""), std::nullopt);
}

TEST_F(PropertyAccess, StreamFormatReadsInputScope) {
    AudioStreamBasicDescription format{48000, platform::kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    hardware->setScalar(10, kAudioDevicePropertyStreamFormat, format, kAudioObjectPropertyScopeInput);
    auto read = streamFormat(10);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mSampleRate, 48000);
    EXPECT_EQ(read->mChannelsPerFrame, 2u);
    EXPECT_EQ(streamFormat(11), std::nullopt);
}

}  // namespace
}  // namespace quorvel
