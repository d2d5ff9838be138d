// Asks an X server whether it would take us, without libxcb: libxcb writes
// the server's refusal ("Authorization required, ...") straight to standard
// error, and standard error is for the agent's own reports.
#pragma once

#include <chrono>
#include <string>

namespace quorvel::platform::x11 {

enum class DisplayAnswer {
    accepted,     // the server accepts our credentials
    refused,      // the server answered and refused us
    unreachable,  // nothing listens there (no server, or it went away)
    unknown,      // a display this probe does not speak (TCP, XDM keys): let xcb try
};

// One connection set-up exchange with a local display, the same credentials
// libxcb would send (the user's Xauthority, MIT-MAGIC-COOKIE-1), then closed.
DisplayAnswer probeDisplay(const std::string& displayName);

// After a refusal, the next attempt waits this long: a server that refuses
// us now refuses again a moment later.
inline constexpr std::chrono::seconds kRefusedRetryPause{5};

// Whether a connection attempt may go out now; a refusal closes the gate for
// kRefusedRetryPause.
class RefusalGate {
public:
    using Clock = std::chrono::steady_clock;
    bool open(Clock::time_point now = Clock::now()) const { return now >= closedUntil_; }
    void refused(Clock::time_point now = Clock::now()) { closedUntil_ = now + kRefusedRetryPause; }
    // Whether a connection to `displayName` may be made now: the gate is
    // open, and the server neither refuses us (which closes the gate) nor is
    // gone.
    bool mayConnect(const std::string& displayName);

private:
    Clock::time_point closedUntil_{};
};

}  // namespace quorvel::platform::x11
