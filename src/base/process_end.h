#pragma once

namespace quorvel {

// Ends the process at once with `status`, after flushing standard output,
// unless that flush is stuck behind an owner that stopped reading: then it
// ends without it after a short wait. Other threads may still run, so no
// static destructors run.
[[noreturn]] void endProcess(int status);

}  // namespace quorvel
