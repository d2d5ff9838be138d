// Whether this session runs GNOME Shell, and whether a process is the shell:
// the extension's window list is asked for only when both hold.
#pragma once

#include <cstdint>

namespace quorvel::platform::gnome {

// True when XDG_CURRENT_DESKTOP (a colon-separated list such as
// "ubuntu:GNOME") names GNOME, or, when it is unset, DESKTOP_SESSION is a
// GNOME session ("gnome", "gnome-xorg", "ubuntu", ...).
bool gnomeSession(const char* currentDesktop, const char* desktopSession);

// True when `pid` is a gnome-shell of our own user.
bool isGnomeShellProcess(int32_t pid);

}  // namespace quorvel::platform::gnome
