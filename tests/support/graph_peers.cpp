#include "support/graph_peers.h"

#include <unistd.h>

#include <thread>

namespace quorvel::testing {

bool nodeExists(const std::string& nodeName) {
    RunOptions options;
    options.timeout = std::chrono::milliseconds(5000);
    auto listed = run({"pw-cli", "ls", "Node"}, options);
    return listed.out.find("node.name = \"" + nodeName + "\"") != std::string::npos;
}

bool waitForNode(const std::string& nodeName, bool present, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (nodeExists(nodeName) == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

VirtualNode::VirtualNode(const std::string& nodeName, const std::string& properties)
    : cli_(std::make_unique<Child>(std::vector<std::string>{"pw-cli"})) {
    cli_->write("create-node adapter { factory.name=support.null-audio-sink node.name=" + nodeName + " " +
                properties + " }\n");
    appeared_ = waitForNode(nodeName, true, std::chrono::milliseconds(5000));
}

std::string toneFile(int hertz, double seconds, double amplitude) {
    std::string path = "/tmp/quorvel-tone-" + std::to_string(getuid()) + "-" + std::to_string(hertz) + "-" +
                       std::to_string(int(seconds * 1000)) + "-" + std::to_string(int(amplitude * 1000)) + ".wav";
    if (access(path.c_str(), R_OK) != 0) {
        std::string temporary = path + "." + std::to_string(getpid()) + ".wav";
        run({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", temporary, "synth", std::to_string(seconds), "sine",
             std::to_string(hertz), "vol", std::to_string(amplitude)});
        rename(temporary.c_str(), path.c_str());
    }
    return path;
}

}  // namespace quorvel::testing
