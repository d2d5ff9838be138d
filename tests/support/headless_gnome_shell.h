// A headless GNOME Shell for tests: `gnome-shell --headless --wayland
// --virtual-monitor`, with the project's Shell extension installed in a
// temporary XDG_DATA_HOME and enabled through a keyfile settings backend,
// on a private session bus and a private system bus of its own (no service
// is activated on either). Runs as our own user, as a desktop's shell runs as
// its user: the extension answers only its own user's agent. Everything
// lives in a temporary directory. Stopped on destruction.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace quorvel::testing {

class HeadlessGnomeShell {
public:
    // `extensionFolder`: the extension to install and enable (its folder
    // name is its uuid).
    explicit HeadlessGnomeShell(const std::string& extensionFolder);
    ~HeadlessGnomeShell();
    HeadlessGnomeShell(const HeadlessGnomeShell&) = delete;
    HeadlessGnomeShell& operator=(const HeadlessGnomeShell&) = delete;

    // False when the shell did not come up with the extension serving (then
    // `problem` says why).
    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // The environment a client needs: the Wayland socket, the XWayland
    // display and its authority, the session bus, and the desktop's name.
    std::vector<std::string> clientEnvironment() const;
    // The address of the shell's session bus.
    std::string sessionBus() const;

private:
    std::unique_ptr<Child> startShellProcess(const std::string& log, const std::vector<std::string>& command);
    bool waitFor(const std::string& what, int seconds, const std::function<bool()>& condition);

    std::string folder_, runtime_, display_, authority_, problem_, wayland_ = "wayland-0";
    std::vector<std::string> environment_;
    std::unique_ptr<Child> systemBus_, sessionBus_, shell_;
};

// True when gnome-shell, dbus-daemon and setpriv are there.
bool headlessGnomeShellPossible();
// The major version of the installed gnome-shell, 0 when unknown.
int gnomeShellMajorVersion();

}  // namespace quorvel::testing
