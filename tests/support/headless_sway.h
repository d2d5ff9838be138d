// A headless sway 1.7 for tests: software rendering, no input devices, run
// as the unprivileged user "nobody" (sway refuses to run as root), with its
// runtime folder in a temporary directory. Stopped on destruction.
#pragma once

#include <pwd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace quorvel::testing {

class HeadlessSway {
public:
    HeadlessSway();
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    // Empty when sway did not come up (then `problem` says why).
    const std::string& ipcSocket() const { return ipcSocket_; }
    const std::string& problem() const { return problem_; }
    // Its Xwayland's display, open to our user too; empty without Xwayland
    // (then `problem` may say why).
    const std::string& xDisplay() const { return xDisplay_; }
    // The environment a Wayland or X11 client of this compositor needs.
    std::vector<std::string> clientEnvironment() const;

private:
    void admitUsToX(const struct passwd& nobody);
    std::string folder_, ipcSocket_, xDisplay_, problem_;
    std::unique_ptr<Child> sway_;
};

// True when sway, setpriv and a user "nobody" are there and we are root.
bool headlessSwayPossible();

}  // namespace quorvel::testing
