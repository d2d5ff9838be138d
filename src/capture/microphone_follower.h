// A microphone capture that survives a changing desktop. "mic" follows the
// default input (a switch, or its device going away); "mic=UID" stays on
// that device and never falls back to another one, waiting for it to come
// back. A reader that delivers nothing for a while (its links gone after a
// session-manager restart) is made again. Meanwhile the timeline writes
// silence, so stdout keeps 32 000 bytes per second.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/reader.h"
#include "capture/repeating_timer.h"
#include "capture/timeline.h"
#include "platform/audio_hardware.h"

namespace quorvel {

class MicrophoneFollower : public std::enable_shared_from_this<MicrophoneFollower> {
public:
    // Starts on the device there is now. Throws Failure("no microphone") when
    // there is none, or the reader's own failure.
    static std::shared_ptr<MicrophoneFollower> start(std::optional<std::string> uid);
    MicrophoneFollower(const MicrophoneFollower&) = delete;
    MicrophoneFollower& operator=(const MicrophoneFollower&) = delete;

    // One look at the desktop: moves or remakes the reader. The timer runs
    // it every 500 ms (a second timer fills gaps); a capture that delivers
    // asks for its device once a second, a quiet one on every tick. Tests
    // call it directly.
    void tick(Timeline::Clock::time_point now);
    // Ends the timers and the reader; any thread, once. Never waits for a
    // look under way, which may wait seconds on an audio server that does
    // not answer.
    void stop();

private:
    explicit MicrophoneFollower(std::optional<std::string> uid) : uid_(std::move(uid)) {}
    platform::AudioObjectID wantedDevice() const;
    // Under the look lock. Stops the reader there is and starts one on
    // `device` (none for 0); false when it could not start.
    bool moveTo(platform::AudioObjectID device, Timeline::Clock::time_point now);
    // The reader there is, taken out; stopping it is the caller's.
    std::shared_ptr<Reader> takeReader();

    const std::optional<std::string> uid_;
    const std::shared_ptr<Timeline> timeline_ = std::make_shared<Timeline>();
    // Held by a look for its whole length, across server round trips.
    std::mutex mutex_;
    std::atomic<bool> stopped_{false};
    platform::AudioObjectID device_ = 0;
    // Guards reader_ only, never across a call to the server, so that stop()
    // can take the reader while a look waits.
    std::mutex readerMutex_;
    std::shared_ptr<Reader> reader_;
    Timeline::Clock::time_point lastMove_;
    Timeline::Clock::time_point lastLook_;
    std::unique_ptr<RepeatingTimer> timer_;
    std::unique_ptr<RepeatingTimer> gapFiller_;
};

}  // namespace quorvel
