// A process tap over everything the computer plays, or over one application's
// processes, inside a private aggregate device that a Reader reads. For an
// application, a timer keeps the tap's process list current every 2 s.
// The reader writes through a Timeline, and another timer fills with silence
// whatever time the tap delivers nothing (the audio server restarting), so
// stdout keeps 32 000 bytes per second of wall time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/reader.h"
#include "capture/repeating_timer.h"
#include "capture/timeline.h"
#include "platform/audio_hardware.h"

namespace quorvel {

class Tap : public std::enable_shared_from_this<Tap> {
public:
    // A running tap. Throws Failure("process tap <status>"), Failure("aggregate
    // device <status>"), Failure("tap format unreadable") or the reader's own
    // failure; what was made before the failing step is left as it is.
    static std::shared_ptr<Tap> make(std::optional<int32_t> pid, std::optional<std::string> outputUID);
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    // Timers, reader, aggregate device, process tap, in that order. Never fails.
    void stop();

    platform::AudioObjectID tap = 0;
    platform::AudioObjectID aggregate = 0;
    std::shared_ptr<Reader> reader;
    std::unique_ptr<RepeatingTimer> timer;
    std::shared_ptr<Timeline> timeline;
    std::unique_ptr<RepeatingTimer> gapFiller;

private:
    Tap() = default;
    void construct(std::optional<int32_t> pid, const std::optional<std::string>& outputUID);
};

// One tick of the refresh timer: hands a changed, non-empty selection of the
// application's process objects to the tap. Holds the tap only weakly.
struct TapRefresh {
    std::weak_ptr<Tap> tap;
    int32_t pid = 0;
    std::shared_ptr<std::vector<platform::AudioObjectID>> selection;
    std::shared_ptr<platform::CATapDescription> description;

    void operator()() const;
};

// The private aggregate device around a tap: the eight entries, and, when no
// output device was named, a ninth, "followdefault" true: its main output
// then moves with the default output instead of staying on the one named.
platform::AggregateDeviceDescription aggregateDeviceDescription(const std::string& outputUID,
                                                                const std::string& aggregateUID,
                                                                const std::string& tapUUID,
                                                                bool followsDefault = false);

// A sample rate in its shortest exact decimal form, the fraction always shown ("48000.0").
std::string rateText(double rate);

}  // namespace quorvel
