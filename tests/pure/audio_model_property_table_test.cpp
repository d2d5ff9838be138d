// The property table both audio backends answer from, and the aggregate
// device requests they read: on plain facts, no server.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"
#include "platform/linux/audio_model/aggregate_request.h"
#include "platform/linux/audio_model/property_table.h"

namespace quorvel::platform::audio_model {
namespace {

AudioObjectPropertyAddress at(FourCharCode selector, FourCharCode scope = kAudioObjectPropertyScopeGlobal) {
    return {selector, scope, kAudioObjectPropertyElementMain};
}

template <typename T>
T as(const PropertyValue& value) {
    T out{};
    EXPECT_EQ(value.bytes.size(), sizeof(T));
    std::memcpy(&out, value.bytes.data(), std::min(sizeof(T), value.bytes.size()));
    return out;
}

TEST(AudioModelPropertyTable, ASourceHasOneInputStreamAndAFloatFormatASinkNeither) {
    ObjectIds ids;
    DeviceFacts source{7, "vmic", "Virtual-Microphone", true, false, 44100, 2};
    DeviceFacts sink{8, "spk", "Speakers", false, true, 0, 0};
    PropertyValue value;
    ASSERT_EQ(answerDevice(source, ids, at(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput), value), noErr);
    EXPECT_EQ(value.bytes.size(), sizeof(AudioObjectID));
    ASSERT_EQ(answerDevice(source, ids, at(kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput), value),
              noErr);
    auto format = as<AudioStreamBasicDescription>(value);
    EXPECT_EQ(format.mSampleRate, 44100.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mBytesPerFrame, 8u);
    EXPECT_EQ(format.mFormatFlags, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked);

    value = {};
    ASSERT_EQ(answerDevice(sink, ids, at(kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput), value), noErr);
    EXPECT_TRUE(value.bytes.empty());
    EXPECT_EQ(answerDevice(sink, ids, at(kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput), value),
              kStatusUnknownProperty);
    ASSERT_EQ(answerDevice(sink, ids, at(kAudioDevicePropertyDeviceUID), value), noErr);
    EXPECT_EQ(value.text, "spk");
}

TEST(AudioModelPropertyTable, InputStreamNamesAreNulSeparatedAndTextsCopyOutWhole) {
    ProcessActivity activity{true, false, {"Meeting - Tab", "Second"}};
    PropertyValue value;
    ASSERT_EQ(answerProcess(42, activity, at(kAudioProcessPropertyInputStreamNames), value), noErr);
    EXPECT_EQ(value.text, std::string("Meeting - Tab\0Second", 20));

    uint32_t size = 4;  // too small for a text reference: nothing handed out
    TextRef text = nullptr;
    EXPECT_EQ(copyOut(PropertyValue(value), size, &text), kStatusBadPropertySize);
    size = sizeof text;
    ASSERT_EQ(copyOut(std::move(value), size, &text), noErr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size(), 20u);
    delete text;
}

TEST(AudioModelPropertyTable, TheProcessListIsSortedAndUnknownSelectorsRefused) {
    SystemFacts system;
    system.processes = {9, 3, 5};
    PropertyValue value;
    ASSERT_EQ(answerSystem(system, at(kAudioHardwarePropertyProcessObjectList), value), noErr);
    ASSERT_EQ(value.bytes.size(), 3 * sizeof(AudioObjectID));
    AudioObjectID ids[3];
    std::memcpy(ids, value.bytes.data(), sizeof ids);
    EXPECT_EQ(ids[0], 3u);
    EXPECT_EQ(ids[2], 9u);
    EXPECT_EQ(answerSystem(system, at(fourCC("zzzz")), value), kStatusUnknownProperty);
}

struct RequestCase {
    const char* name;
    AggregateDeviceDescription description;
    bool readable;
};

class AudioModelAggregateRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AudioModelAggregateRequest, NeedsItsUIDMainDeviceAndTap) {
    auto request = readAggregateRequest(GetParam().description);
    EXPECT_EQ(request.has_value(), GetParam().readable);
    if (request) {
        EXPECT_EQ(request->uid, "agg");
        EXPECT_EQ(request->mainUID, "spk");
        EXPECT_EQ(request->tapUUID, "TAP");
    }
}

const std::vector<AggregateSubDictionary> kTaps{{{"uid", std::string("TAP")}, {"drift", true}}};

INSTANTIATE_TEST_SUITE_P(
    Descriptions, AudioModelAggregateRequest,
    ::testing::Values(
        RequestCase{"Complete", {{"uid", std::string("agg")}, {"master", std::string("spk")}, {"taps", kTaps}}, true},
        RequestCase{"NoMain", {{"uid", std::string("agg")}, {"taps", kTaps}}, false},
        RequestCase{"MainNotAText", {{"uid", std::string("agg")}, {"master", true}, {"taps", kTaps}}, false},
        RequestCase{"NoTaps", {{"uid", std::string("agg")}, {"master", std::string("spk")}}, false},
        RequestCase{"EmptyTaps",
                    {{"uid", std::string("agg")},
                     {"master", std::string("spk")},
                     {"taps", std::vector<AggregateSubDictionary>{}}},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioModelAggregateRequest, FollowsTheDefaultOnlyWhenAskedTo) {
    AggregateDeviceDescription description{
        {"uid", std::string("agg")}, {"master", std::string("spk")}, {"taps", kTaps}};
    EXPECT_FALSE(readAggregateRequest(description)->followsDefault);
    description["followdefault"] = true;
    EXPECT_TRUE(readAggregateRequest(description)->followsDefault);
}

}  // namespace
}  // namespace quorvel::platform::audio_model
