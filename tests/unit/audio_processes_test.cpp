#include <gtest/gtest.h>

#include "capture/audio_processes.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_objects.h"
#include "fakes/fake_process_table.h"

namespace quorvel {
namespace {

using platform::AudioObjectID;
using namespace platform;
using testing::FakeAudioHardware;
using testing::FakeProcessTable;
using testing::ProcessObject;

class AudioProcesses : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    testing::ScopedPlatform installed{{.audio = hardware, .processes = table}};
};

TEST_F(AudioProcesses, NoListGivesNothing) {
    EXPECT_TRUE(audioProcesses().empty());
    EXPECT_TRUE(objects(100).empty());
}

TEST_F(AudioProcesses, SkipsUnreadableAndNonPositivePidsAndReadsFlagsStrictly) {
    testing::setProcessObjects(*hardware, {{20, 100, true, false},
                                           {21, 0, true, true},
                                           {22, -3, true, true},
                                           {23, 101, false, true},
                                           {24, 102, true, true},
                                           {25, 103, true, true},
                                           {26, 104, true, true}});
    hardware->property(24, kAudioProcessPropertyPID).status = kStatusUnknownObject;
    hardware->property(25, kAudioProcessPropertyIsRunningInput).status = kStatusUnknownObject;  // unreadable: false
    hardware->setScalar<uint32_t>(26, kAudioProcessPropertyIsRunningInput, 2);      // not exactly 1: false
    hardware->setScalar<uint32_t>(26, kAudioProcessPropertyIsRunningOutput, 0x101);  // not exactly 1: false
    EXPECT_EQ(audioProcesses(), (std::vector<AudioProcess>{{20, 100, true, false},
                                                           {23, 101, false, true},
                                                           {25, 103, false, true},
                                                           {26, 104, false, false}}));
}

// Only a server that is not seen (none, or no answer in time) makes the list
// unknown; any other failure is an answer: nothing there.
TEST_F(AudioProcesses, AListIsUnseenOnlyWhenTheServerDidNotAnswer) {
    struct Case {
        OSStatus listStatus;
        OSStatus pidStatus;
        bool seen;
    };
    for (auto c : {Case{kStatusNoAudioServer, noErr, false}, Case{kStatusTimedOut, noErr, false},
                   Case{noErr, kStatusNoAudioServer, false}, Case{noErr, kStatusTimedOut, false},
                   Case{kStatusUnknownProperty, noErr, true}, Case{noErr, kStatusUnknownObject, true},
                   Case{noErr, noErr, true}}) {
        testing::setProcessObjects(*hardware, {{20, 100, true, false}});
        hardware->property(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList).status = c.listStatus;
        hardware->property(20, kAudioProcessPropertyPID).status = c.pidStatus;
        auto seen = seenAudioProcesses();
        EXPECT_EQ(seen.has_value(), c.seen) << c.listStatus << " " << c.pidStatus;
        EXPECT_EQ(audioProcesses().size(), c.listStatus == noErr && c.pidStatus == noErr ? 1u : 0u);
    }
}

TEST_F(AudioProcesses, MicrophoneStreamNamesAreReadForRecordersOnly) {
    testing::setProcessObjects(*hardware, {{20, 100, true, false, {"Call", "Standup", "Call"}},
                                           {21, 101, false, true, {"Stale"}},
                                           {22, 102, true, false}});
    hardware->setText(22, fourCC("pirn"), std::string("\0A\0\0B\0", 6));  // empty names are dropped
    auto processes = audioProcesses();
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_EQ(processes[0].inputNames, (std::vector<std::string>{"Call", "Standup", "Call"}));
    EXPECT_TRUE(processes[1].inputNames.empty());
    EXPECT_EQ(processes[2].inputNames, (std::vector<std::string>{"A", "B"}));
}

TEST_F(AudioProcesses, ObjectsOfAnApplicationAreItsRootsAndItsAuxiliariesAscending) {
    table->add(50, 1, "shell");
    table->add(100, 50, "app");
    table->add(101, 100, "app");     // auxiliary of 100
    table->add(102, 101, "app");     // auxiliary of 100, two levels down
    table->add(200, 50, "other");
    table->add(201, 100, "plugin");  // child of 100 with its own root
    testing::setProcessObjects(*hardware, {{90, 102}, {40, 200}, {70, 100}, {60, 101}, {55, 201}});
    EXPECT_EQ(objects(100), (std::vector<AudioObjectID>{60, 70, 90}));
    // An auxiliary's own id selects it and the processes whose root it is: none here.
    EXPECT_EQ(objects(101), (std::vector<AudioObjectID>{60}));
    EXPECT_EQ(objects(201), (std::vector<AudioObjectID>{55}));
    EXPECT_TRUE(objects(4242).empty());
}

TEST_F(AudioProcesses, ObjectsSortAsUnsignedIds) {
    table->add(100, 1, "app");
    testing::setProcessObjects(*hardware, {{0x80000000u, 100}, {7, 100}});
    EXPECT_EQ(objects(100), (std::vector<AudioObjectID>{7, 0x80000000u}));
}

TEST_F(AudioProcesses, ObjectsAskNoRootForRecordsThatAlreadyMatch) {
    testing::setProcessObjects(*hardware, {{10, 100}, {11, 100}});
    table->add(100, 1, "app");
    table->parentQueries = table->nameQueries = 0;
    EXPECT_EQ(objects(100), (std::vector<AudioObjectID>{10, 11}));
    EXPECT_EQ(table->parentQueries + table->nameQueries, 0);
}

}  // namespace
}  // namespace quorvel
