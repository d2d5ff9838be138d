#include <gtest/gtest.h>

#include "activity/watch.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_automation.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_objects.h"
#include "fakes/fake_process_table.h"
#include "unit/capture_output.h"

namespace quorvel {
namespace {

using testing::FakeAudioHardware;
using testing::FakeAutomation;
using testing::FakeDesktop;
using testing::FakeProcessTable;
using namespace platform;

class WatchTick : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>();
    testing::ScopedPlatform installed{
        {.audio = hardware, .processes = table, .desktop = desktop, .automation = automation}};
    SnapshotPrinter printer{0};

    void SetUp() override {
        table->add(1, 0, "init");
        table->add(200, 1, "rec");
    }
    std::string tick() { return testing::printedBy([this] { printer.tick(); }); }
    void recording(bool on) { testing::setProcessObjects(*hardware, {{20, 200, on, false}}); }
    void title(const std::string& text) { desktop->windows = std::vector<platform::WindowInfo>{{200, text}}; }
};

const std::string kEmpty = "{\"mics\":[],\"playing\":[],\"windows\":[]}\n";
const std::string kRecording =
    "{\"mics\":[{\"pid\":200,\"root\":200,\"name\":\"rec\",\"ours\":false}],\"playing\":[],\"windows\":[]}\n";

TEST_F(WatchTick, PrintsTheFirstSnapshotAndThenOnlyChanges) {
    EXPECT_EQ(tick(), kEmpty);
    EXPECT_EQ(tick(), "");
    recording(true);
    EXPECT_EQ(tick(), kRecording);
    EXPECT_EQ(tick(), "");
    recording(false);
    EXPECT_EQ(tick(), kEmpty);
    recording(true);
    EXPECT_EQ(tick(), kRecording);
}

// Every tick hands compositors and browsers one deadline together, a fresh
// one each tick, before any of them is asked.
TEST_F(WatchTick, EachTickGivesEveryPeerOneSharedDeadline) {
    recording(true);
    title("Call");
    auto before = std::chrono::steady_clock::now();
    tick();
    ASSERT_EQ(desktop->peerDeadlines.size(), 1u);
    ASSERT_EQ(automation->peerDeadlines, desktop->peerDeadlines);
    EXPECT_GE(desktop->peerDeadlines[0], before + SnapshotPrinter::kPeerBudget);
    tick();
    ASSERT_EQ(desktop->peerDeadlines.size(), 2u);
    EXPECT_GT(desktop->peerDeadlines[1], desktop->peerDeadlines[0]);
    EXPECT_EQ(automation->peerDeadlines, desktop->peerDeadlines);
}

// A server that is gone, frozen or restarting shows nobody: the recorders
// it showed last stand until it answers again.
TEST_F(WatchTick, WhileTheServerDoesNotAnswerTheLastSnapshotStands) {
    recording(true);
    ASSERT_EQ(tick(), kRecording);
    for (OSStatus unseen : {kStatusTimedOut, kStatusNoAudioServer}) {
        hardware->property(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList).status = unseen;
        EXPECT_EQ(tick(), "") << unseen;
    }
    // Gone in the middle of a look: the list was read, a process was not.
    hardware->property(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList).status = noErr;
    hardware->property(20, kAudioProcessPropertyPID).status = kStatusNoAudioServer;
    EXPECT_EQ(tick(), "");
    hardware->property(20, kAudioProcessPropertyPID).status = noErr;
    recording(false);
    EXPECT_EQ(tick(), kEmpty) << "seen again: the change is reported";
}

TEST_F(WatchTick, TheFirstSnapshotIsPrintedAlsoWithoutAServer) {
    hardware->property(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList).status =
        kStatusNoAudioServer;
    EXPECT_EQ(tick(), kEmpty);
    EXPECT_EQ(tick(), "");
    hardware->property(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList).status = noErr;
    recording(true);
    EXPECT_EQ(tick(), kRecording);
}

TEST_F(WatchTick, CanonicallyEquivalentSnapshotsCountAsEqual) {
    recording(true);
    title("caf\xC3\xA9");
    EXPECT_NE(tick(), "");
    title("cafe\xCC\x81");
    EXPECT_EQ(tick(), "");
    title("cafe");
    EXPECT_NE(tick(), "");
}

}  // namespace
}  // namespace quorvel
