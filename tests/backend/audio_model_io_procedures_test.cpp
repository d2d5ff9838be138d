// The IO procedures of aggregate devices, as both audio backends keep them:
// one delivering procedure per device, and a device that goes takes its
// procedures with it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/audio_statuses.h"
#include "platform/linux/audio_model/io_procedures.h"
#include "platform/linux/audio_model/tap_registry.h"
#include "platform/serial_queue.h"

namespace quorvel::testing {
namespace {

using platform::AudioObjectID;
using platform::noErr;
using platform::audio_model::CycleDelivery;
using platform::audio_model::CycleRing;
using platform::audio_model::IOProcedures;

class IOProceduresTest : public ::testing::Test {
protected:
    std::shared_ptr<CycleDelivery> delivery(const std::shared_ptr<CycleRing>& ring) {
        return std::make_shared<CycleDelivery>(ring, 2, queue_, [](const platform::AudioBufferList&) {});
    }
    ~IOProceduresTest() override {
        procs_.stopAll();
        queue_.drain();
    }

    std::shared_ptr<CycleRing> ringA_ = std::make_shared<CycleRing>(1 << 16, 4096);
    std::shared_ptr<CycleRing> ringB_ = std::make_shared<CycleRing>(1 << 16, 4096);
    platform::SerialQueue queue_{"io-procedures-test"};
    IOProcedures procs_;
};

TEST_F(IOProceduresTest, OneProcedureDeliversPerDevice) {
    constexpr AudioObjectID kDeviceA = 10, kDeviceB = 11;
    procs_.add(1, kDeviceA, delivery(ringA_));
    procs_.add(2, kDeviceA, delivery(ringA_));
    procs_.add(3, kDeviceB, delivery(ringB_));

    EXPECT_EQ(procs_.start(kDeviceA, 1), noErr);
    EXPECT_EQ(procs_.start(kDeviceA, 2), platform::kTapAlreadyDelivering);
    EXPECT_EQ(procs_.start(kDeviceB, 3), noErr) << "another device is another matter";
    EXPECT_EQ(procs_.start(kDeviceA, 1), noErr) << "starting the running one again is no conflict";
    EXPECT_TRUE(procs_.delivering(kDeviceA));

    EXPECT_EQ(procs_.stop(kDeviceA, 1), noErr);
    EXPECT_FALSE(procs_.delivering(kDeviceA));
    EXPECT_EQ(procs_.start(kDeviceA, 2), noErr) << "once the first stopped, the second may deliver";
}

TEST_F(IOProceduresTest, AProcedureIsKnownOnlyOnItsOwnDevice) {
    constexpr AudioObjectID kDevice = 10, kOther = 11;
    procs_.add(1, kDevice, delivery(ringA_));
    for (auto call : {&IOProcedures::start, &IOProcedures::stop, &IOProcedures::remove}) {
        EXPECT_EQ((procs_.*call)(kOther, 1), platform::kTapUnknownObject);
        EXPECT_EQ((procs_.*call)(kDevice, 9), platform::kTapUnknownObject);
    }
    EXPECT_EQ(procs_.start(kDevice, 1), noErr);
    EXPECT_EQ(procs_.remove(kDevice, 1), noErr);
    EXPECT_FALSE(procs_.delivering(kDevice)) << "a removed procedure stops delivering";
    EXPECT_EQ(procs_.stop(kDevice, 1), platform::kTapUnknownObject);
}

TEST_F(IOProceduresTest, ADeviceThatGoesTakesItsProceduresAlong) {
    constexpr AudioObjectID kGone = 10, kStays = 11;
    auto goneDelivery = delivery(ringA_);
    procs_.add(1, kGone, goneDelivery);
    procs_.add(2, kStays, delivery(ringB_));
    ASSERT_EQ(procs_.start(kGone, 1), noErr);
    ASSERT_EQ(procs_.start(kStays, 2), noErr);

    procs_.removeDevice(kGone);
    EXPECT_FALSE(goneDelivery->running());
    EXPECT_EQ(procs_.start(kGone, 1), platform::kTapUnknownObject);
    EXPECT_TRUE(procs_.delivering(kStays));
}

TEST(TapRegistry, TapsByIdAndByTheUUIDAnAggregateDeviceNames) {
    platform::audio_model::TapRegistry taps;
    platform::CATapDescription description;
    description.kind = platform::CATapDescription::Kind::stereoMixdownOfProcesses;
    description.UUID = "A";
    taps.add(5, description, {100});
    description.UUID = "B";
    taps.add(6, description, {});

    EXPECT_EQ(taps.withUUID("B"), 6u);
    EXPECT_EQ(taps.withUUID("C"), 0u);
    EXPECT_EQ(taps.setProcesses(5, {100, 200}), noErr);
    ASSERT_NE(taps.find(5), nullptr);
    EXPECT_EQ(taps.find(5)->pids, (std::set<int32_t>{100, 200}));
    EXPECT_EQ(taps.setProcesses(7, {1}), platform::kTapUnknownObject);
    EXPECT_EQ(taps.remove(5), noErr);
    EXPECT_EQ(taps.remove(5), platform::kTapUnknownObject);
    EXPECT_EQ(taps.find(5), nullptr);
    EXPECT_EQ(taps.withUUID("A"), 0u);
}

}  // namespace
}  // namespace quorvel::testing
