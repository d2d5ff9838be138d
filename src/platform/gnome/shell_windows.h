// Windows from GNOME Shell, through the project's Shell extension
// (data/gnome-shell/): GNOME lets no ordinary client read its window list,
// so the extension serves it read-only on the session bus, to this agent
// alone and only for the processes it names.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/gnome/session_bus.h"
#include "platform/gnome/shell_session.h"

namespace quorvel::platform::gnome {

constexpr const char* kExtensionBusName = "org.quorvel.AudioWindows";
constexpr const char* kExtensionPath = "/org/quorvel/AudioWindows";
constexpr const char* kExtensionInterface = "org.quorvel.AudioWindows";
constexpr const char* kShellBusName = "org.gnome.Shell";
// At most this many processes are named in one question.
constexpr size_t kMaxAskedProcesses = 1024;

// The processes to name for `pids`: each with its ancestors below init
// (the window of a terminal that runs a recorder is its parent's), each
// once, ascending, at most kMaxAskedProcesses.
std::vector<uint32_t> processesToAsk(const std::vector<int32_t>& pids);

class ShellWindows : public NativeWindowSource {
public:
    using ProcessCheck = std::function<bool(int32_t pid)>;
    // A session bus or shell that hangs costs at most `limit` once, and is
    // then left alone for `hungPause`. `isShell` tells whether the process
    // that owns the shell's bus name is GNOME Shell.
    explicit ShellWindows(std::string busAddress, std::chrono::milliseconds limit = std::chrono::milliseconds(250),
                          std::chrono::milliseconds hungPause = std::chrono::seconds(10),
                          ProcessCheck isShell = &isGnomeShellProcess);
    // No process asked about: no windows, and no question.
    std::optional<std::vector<NativeWindow>> windows() override;
    // The windows of `pids` and their ancestors; nothing unless the
    // extension's name is owned by GNOME Shell itself and it answers in time.
    std::optional<std::vector<NativeWindow>> windowsOf(const std::vector<int32_t>& pids,
                                                       PeerDeadline deadline) override;

private:
    // True when the connection `owner` belongs to GNOME Shell.
    bool ownedByTheShell(const std::string& owner, Deadline deadline);

    SessionBus bus_;
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds hungPause_;
    ProcessCheck isShell_;
    std::chrono::steady_clock::time_point hungUntil_{};
    // The shell's unique name once checked, the names found not to be the
    // shell, and on which connection: a unique name is never given to
    // another client while the bus runs.
    static constexpr size_t kMaxRefused = 64;
    std::string checkedShell_;
    std::set<std::string> refused_;
    uint64_t checkedOn_ = 0;
};

}  // namespace quorvel::platform::gnome
