// Where the libraries' own log messages (GLib's g_log, used by GIO and
// libsecret) go: standard output carries command output only, so they go to
// standard error, and only while the agent's debugging is on.
#pragma once

namespace quorvel::platform {

// Call once, before any library logs; `debug` is the agent's debug switch.
// With it on, GLib's own G_MESSAGES_DEBUG still selects its debug and info
// messages; with it off, every library message is dropped.
void routeLibraryLogs(bool debug);

}  // namespace quorvel::platform
