#include "capture/microphone_follower.h"

#include <utility>

#include "audio/devices.h"
#include "base/failure.h"
#include "base/trace.h"

namespace quorvel {
namespace {

using Clock = Timeline::Clock;
using namespace std::chrono_literals;

constexpr auto kTick = 500ms;
// How often a healthy capture asks which device it should be on: each look
// costs the audio server a round trip.
constexpr auto kLook = 1s;
// Longer than the delivery's batches, so a late batch is no gap.
constexpr auto kQuiet = 500ms;
// A reader that delivered nothing this long after it started is made again.
constexpr auto kStalled = 2s;
// Moves to the same device are at most this frequent.
constexpr auto kRetry = 1s;

}  // namespace

std::shared_ptr<MicrophoneFollower> MicrophoneFollower::start(std::optional<std::string> uid) {
    std::shared_ptr<MicrophoneFollower> follower(new MicrophoneFollower(std::move(uid)));
    platform::AudioObjectID device = follower->wantedDevice();
    if (device == 0 || !streamFormat(device)) throw Failure("no microphone");
    {
        std::lock_guard lock(follower->mutex_);
        follower->device_ = device;
        auto format = streamFormat(device);
        auto reader = Reader::make(device, *format, false);
        reader->timeline = follower->timeline_;
        reader->start();
        std::lock_guard readerLock(follower->readerMutex_);
        follower->reader_ = std::move(reader);
        follower->lastMove_ = Clock::now();
    }
    // Silence on a timer of its own, never under our lock: a look at the
    // desktop may wait seconds on a restarting audio server, a silence write
    // on a stalled stdout, and neither may hold up the other or stop().
    follower->gapFiller_ = std::make_unique<RepeatingTimer>(kTick, [weak = std::weak_ptr<Timeline>(follower->timeline_)] {
        if (auto strong = weak.lock()) strong->fillGap(Clock::now(), kQuiet);
    });
    std::weak_ptr<MicrophoneFollower> weak = follower;
    follower->timer_ = std::make_unique<RepeatingTimer>(kTick, [weak] {
        if (auto strong = weak.lock()) strong->tick(Clock::now());
    });
    return follower;
}

platform::AudioObjectID MicrophoneFollower::wantedDevice() const {
    return uid_ ? deviceByUID(*uid_).value_or(0) : defaultDevice(true);
}

void MicrophoneFollower::tick(Clock::time_point now) {
    if (stopped_.load()) return;
    std::lock_guard lock(mutex_);
    // A write waiting on a slow owner: the source delivers, into the ring.
    if (stopped_.load() || timeline_->writing()) return;
    const bool quiet = now - timeline_->lastAudio() > kQuiet;
    bool reading;
    {
        std::lock_guard readerLock(readerMutex_);
        reading = reader_ != nullptr;
    }
    if (!quiet && reading && now - lastLook_ < kLook) return;
    lastLook_ = now;
    platform::AudioObjectID wanted = wantedDevice();
    if (wanted != device_) {
        trace("microphone moves from " + std::to_string(device_) + " to " + std::to_string(wanted));
        moveTo(wanted, now);
        return;
    }
    if (wanted == 0 || now - lastMove_ < kRetry) return;
    // On the right device, but nothing comes (or the last start failed): make it again.
    bool stalled = now - std::max(timeline_->lastAudio(), lastMove_) > kStalled;
    if (!reading || stalled) {
        trace("microphone " + std::to_string(wanted) + " delivers nothing: starting it again");
        moveTo(wanted, now);
    }
}

std::shared_ptr<Reader> MicrophoneFollower::takeReader() {
    std::lock_guard readerLock(readerMutex_);
    return std::exchange(reader_, nullptr);
}

bool MicrophoneFollower::moveTo(platform::AudioObjectID device, Clock::time_point now) {
    if (auto old = takeReader()) old->stop();
    device_ = device;
    lastMove_ = now;
    if (device == 0) return false;
    auto format = streamFormat(device);
    if (!format) return false;
    std::shared_ptr<Reader> reader;
    try {
        reader = Reader::make(device, *format, false);
        reader->timeline = timeline_;
        reader->start();
    } catch (const Failure& failure) {
        trace("microphone " + std::to_string(device) + ": " + failure.description());
        if (reader) reader->stop();
        return false;
    }
    {
        std::lock_guard readerLock(readerMutex_);
        // stop() ran while this reader started: it found none to stop.
        if (!stopped_.load()) {
            reader_ = std::move(reader);
            return true;
        }
    }
    reader->stop();
    return false;
}

void MicrophoneFollower::stop() {
    stopped_.store(true);
    if (gapFiller_) gapFiller_->cancel();
    if (timer_) timer_->cancel();
    if (auto reader = takeReader()) reader->stop();
}

}  // namespace quorvel
