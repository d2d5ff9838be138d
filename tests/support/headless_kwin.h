// A headless KWin (Plasma 5.27's kwin_wayland --virtual) for tests: software
// rendering, Xwayland, its own session bus and runtime folder in a temporary
// directory. Stopped on destruction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace quorvel::testing {

class HeadlessKWin {
public:
    HeadlessKWin();
    ~HeadlessKWin();
    HeadlessKWin(const HeadlessKWin&) = delete;
    HeadlessKWin& operator=(const HeadlessKWin&) = delete;

    // False when KWin did not come up (then `problem` says why).
    bool running() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // The environment a client of this desktop needs: its Wayland socket,
    // the Xwayland display, the session bus, and what a Plasma session sets.
    std::vector<std::string> clientEnvironment() const;
    const std::string& busAddress() const { return busAddress_; }
    const std::string& xDisplay() const { return xDisplay_; }

private:
    std::string readLog() const;
    std::string folder_, busAddress_, xDisplay_, problem_;
    std::unique_ptr<Child> bus_, kwin_;
};

// True when kwin_wayland, Xwayland and dbus-daemon are installed.
bool headlessKWinPossible();

}  // namespace quorvel::testing
