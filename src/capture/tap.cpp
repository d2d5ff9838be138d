#include "capture/tap.h"

#include <charconv>
#include <chrono>

#include "audio/properties.h"
#include "capture/audio_processes.h"
#include "capture/uuid.h"
#include "base/failure.h"
#include "base/globals.h"
#include "base/trace.h"
#include "platform/platform.h"

namespace quorvel {

using namespace platform;

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(2000);
// The tap's node runs even while nothing plays, delivering a batch every
// 100 ms: a longer quiet means the audio server delivers nothing at all.
constexpr auto kGapCheck = std::chrono::milliseconds(500);
constexpr auto kQuiet = std::chrono::milliseconds(500);

}  // namespace

std::shared_ptr<Tap> Tap::make(std::optional<int32_t> pid, std::optional<std::string> outputUID) {
    // Made shared first: the refresh timer holds the tap weakly.
    std::shared_ptr<Tap> made(new Tap());
    made->construct(pid, outputUID);
    return made;
}

void Tap::construct(std::optional<int32_t> pid, const std::optional<std::string>& outputUID) {
    auto selection = std::make_shared<std::vector<AudioObjectID>>();
    auto description = std::make_shared<CATapDescription>();
    if (pid) {
        *selection = objects(*pid);
        description->kind = CATapDescription::Kind::stereoMixdownOfProcesses;
        description->processes = *selection;
    } else {
        description->kind = CATapDescription::Kind::stereoGlobalTapButExcludeProcesses;
        description->processes = {};
    }
    description->UUID = freshUUID();
    description->muteBehavior = 0;
    description->isPrivate = true;
    description->name = "quorvel-tap";

    trace("tap on " + (pid ? std::to_string(*pid) : std::string("everything")) + ": " +
          std::to_string(selection->size()) + " process objects");

    AudioObjectID created = 0;
    OSStatus status = audio().createProcessTap(*description, created);
    tap = created;
    trace("tap created: " + std::to_string(status));
    if (status != noErr) throw Failure("process tap " + std::to_string(status));

    std::string output;
    if (outputUID) {
        output = *outputUID;
    } else {
        AudioObjectID device = scalar<AudioObjectID>(system, kAudioHardwarePropertyDefaultOutputDevice, 0).value_or(0);
        output = string(device, kAudioDevicePropertyDeviceUID).value_or("");
    }

    created = 0;
    status = audio().createAggregateDevice(
        aggregateDeviceDescription(output, "quorvel-" + freshUUID(), description->UUID, !outputUID), created);
    aggregate = created;
    trace("aggregate device on " + output + ": " + std::to_string(status));
    if (status != noErr) throw Failure("aggregate device " + std::to_string(status));

    auto format = scalar<AudioStreamBasicDescription>(tap, kAudioTapPropertyFormat, AudioStreamBasicDescription{});
    if (!format) throw Failure("tap format unreadable");

    reader = Reader::make(aggregate, *format, true);
    timeline = std::make_shared<Timeline>();
    reader->timeline = timeline;
    reader->start();
    gapFiller = std::make_unique<RepeatingTimer>(kGapCheck, [weak = std::weak_ptr<Timeline>(timeline)] {
        if (auto strong = weak.lock()) strong->fillGap(Timeline::Clock::now(), kQuiet);
    });
    trace("reading " + std::to_string(format->mChannelsPerFrame) + " channels at " + rateText(format->mSampleRate) +
          " Hz");

    if (!pid) return;
    timer = std::make_unique<RepeatingTimer>(kRefreshInterval,
                                             TapRefresh{weak_from_this(), *pid, selection, description});
}

void Tap::stop() {
    if (gapFiller) gapFiller->cancel();
    if (timer) timer->cancel();
    if (reader) reader->stop();
    if (aggregate != 0) audio().destroyAggregateDevice(aggregate);
    if (tap != 0) audio().destroyProcessTap(tap);
}

void TapRefresh::operator()() const {
    auto strong = tap.lock();
    if (!strong) return;
    auto fresh = objects(pid);
    // An empty answer keeps the processes the tap has; an unchanged one needs no write.
    if (fresh.empty() || fresh == *selection) return;
    *selection = fresh;
    description->processes = fresh;
    const CATapDescription* reference = description.get();
    audio().setPropertyData(strong->tap, address(kAudioTapPropertyDescription, kAudioObjectPropertyScopeGlobal),
                            sizeof reference, &reference);
}

AggregateDeviceDescription aggregateDeviceDescription(const std::string& outputUID, const std::string& aggregateUID,
                                                      const std::string& tapUUID, bool followsDefault) {
    AggregateDeviceDescription description{
        {"name", std::string("quorvel-tap")},
        {"uid", aggregateUID},
        {"master", outputUID},
        {"private", true},
        {"stacked", false},
        {"tapautostart", true},
        {"subdevices", std::vector<AggregateSubDictionary>{{{"uid", outputUID}}}},
        {"taps", std::vector<AggregateSubDictionary>{{{"drift", true}, {"uid", tapUUID}}}},
    };
    if (followsDefault) description["followdefault"] = true;
    return description;
}

std::string rateText(double rate) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, rate);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

}  // namespace quorvel
