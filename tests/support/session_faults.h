// What the capture tests that hurt the private session share: the agent's
// output rate, the session's own verbs, and the check that the agent left
// nothing on the graph.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace quorvel::testing {

constexpr double kRate = 16000;            // the agent's output, mono s16le
constexpr double kBytesPerSecond = 32000;  // of that output
constexpr size_t kEverything = std::numeric_limits<size_t>::max();

std::string envOr(const char* name, const char* fallback);

// Some node named "quorvel-..." is on the graph.
bool ourNodesOnTheGraph();

// Runs `scripts/session VERB DIR ARGUMENT` on the running session
// (QUORVEL_SESSION_DIR), without a terminal or our pipes; its exit status
// (3: the fault could not be made here), -1 when it did not run or end.
int sessionVerbStatus(const std::string& verb, const std::string& argument);
// The same; true on success.
bool sessionVerb(const std::string& verb, const std::string& argument);

}  // namespace quorvel::testing
