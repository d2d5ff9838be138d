// The main thread's run loop (GLib's default main context).
#pragma once

namespace quorvel::platform {

// Runs the main run loop; returns only if it is ever quit.
void runMainLoop();

}  // namespace quorvel::platform
