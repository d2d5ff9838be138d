// What the X11 desktop backend reads: the display's windows and what /proc
// says of each process. Behind one face so that a test can stand in for it
// and count the reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/process_environments.h"
#include "platform/x11/app_identifier.h"
#include "platform/x11/compound_text.h"
#include "platform/x11/window_scan.h"
#include "platform/x11/x11_connection.h"

namespace quorvel::platform::x11 {

class DesktopSources {
public:
    virtual ~DesktopSources() = default;
    // Both window lists; empty without a display, nothing when it cannot be reached.
    virtual std::optional<DisplayWindows> windows() = 0;
    virtual AppIdentity identity(int32_t pid) = 0;
    // Every process id, ascending.
    virtual std::vector<int32_t> processIDs() = 0;
    virtual bool exists(int32_t pid) = 0;
};

// The X server through xcb, and /proc.
class LiveSources : public DesktopSources {
public:
    // Without a display name the backend follows DISPLAY; "" means no display.
    explicit LiveSources(std::optional<std::string> displayName);

    std::optional<DisplayWindows> windows() override;
    AppIdentity identity(int32_t pid) override;
    std::vector<int32_t> processIDs() override;
    bool exists(int32_t pid) override;

private:
    // Launchers move a new process into its app scope just after starting
    // it: a process's identity is kept for the rest of its life only once it
    // has settled, as its environment is.
    struct KnownIdentity {
        unsigned long long started = 0;
        AppIdentity identity;
    };

    std::mutex displayMutex_;  // one request stream on the connection at a time
    X11Connection display_;
    CompoundTextDecoder compoundText_;
    std::mutex identityMutex_;
    linux_proc::ProcessEnvironments environments_;
    std::unordered_map<int32_t, KnownIdentity> identities_;
};

}  // namespace quorvel::platform::x11
