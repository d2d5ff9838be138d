#pragma once

namespace quorvel {

// Ends the process at once with `status`, after flushing standard output.
// Other threads may still run, so no static destructors run.
[[noreturn]] void endProcess(int status);

}  // namespace quorvel
