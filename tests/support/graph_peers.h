// Peers on the private session's PipeWire graph for tests: virtual devices
// made through pw-cli, tone files made with sox, and players/recorders.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace quorvel::testing {

// A node made with `pw-cli create-node adapter {...}`; it lives as long as
// this object (pw-cli keeps it while its stdin stays open).
class VirtualNode {
public:
    // `properties` is SPA-JSON inside the braces, e.g. media.class=Audio/Sink.
    VirtualNode(const std::string& nodeName, const std::string& properties);
    ~VirtualNode() = default;
    bool appeared() const { return appeared_; }

private:
    std::unique_ptr<Child> cli_;
    bool appeared_ = false;
};

// True when a node with this node.name is on the graph.
bool nodeExists(const std::string& nodeName);
// Waits until `present()` says the node is there (or gone), at most `wait`.
bool waitForNode(const std::string& nodeName, bool present, std::chrono::milliseconds wait);

// The state ("running", "idle", "suspended"...) of the first stream node the
// process owns (application.process.id), or "" while it has none.
std::string streamStateOf(int pid);

// A mono WAV file of a sine tone at 48 kHz, made once per path.
std::string toneFile(int hertz, double seconds, double amplitude = 0.5);

}  // namespace quorvel::testing
