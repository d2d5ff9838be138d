#include "support/graph_peers.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>

#include "support/audio_servers.h"
#include "support/eventually.h"

namespace quorvel::testing {

namespace {

// PulseAudio: "running" for a stream of the pid that is not corked, else "idle".
std::string pulseStreamStateOf(int pid) {
    std::string state;
    for (const char* kind : {"sink-inputs", "source-outputs"}) {
        auto list = nlohmann::json::parse(commandOutput(std::string("pactl -f json list ") + kind + " 2>/dev/null"),
                                          nullptr, false);
        if (!list.is_array()) continue;
        for (const auto& stream : list) {
            auto props = stream.value("properties", nlohmann::json::object());
            if (props.value("application.process.id", "") != std::to_string(pid)) continue;
            if (!stream.value("corked", false)) return "running";
            state = "idle";
        }
    }
    return state;
}

}  // namespace

std::string streamStateOf(int pid) {
    if (currentAudioServer() == AudioServer::pulseaudio) return pulseStreamStateOf(pid);
    auto dump = nlohmann::json::parse(commandOutput("pw-dump 2>/dev/null"), nullptr, false);
    if (!dump.is_array()) return "";
    auto propsOf = [](const nlohmann::json& object) {
        auto info = object.value("info", nlohmann::json::object());
        return info.value("props", nlohmann::json::object());
    };
    auto isPid = [pid](const nlohmann::json& props, const char* key) {
        auto value = props.find(key);
        if (value == props.end()) return false;
        return value->is_number() ? value->get<long long>() == pid
                                  : value->is_string() && value->get<std::string>() == std::to_string(pid);
    };
    // The pid is a property of the process's clients (and of some nodes).
    std::set<long long> clients;
    for (const auto& object : dump)
        if (object.value("type", "") == "PipeWire:Interface:Client") {
            auto props = propsOf(object);
            if (isPid(props, "application.process.id") || isPid(props, "pipewire.sec.pid"))
                clients.insert(object.value("id", -1LL));
        }
    for (const auto& object : dump) {
        if (object.value("type", "") != "PipeWire:Interface:Node") continue;
        auto props = propsOf(object);
        if (!props.value("media.class", "").starts_with("Stream/")) continue;
        auto client = props.find("client.id");
        bool ours = isPid(props, "application.process.id") ||
                    (client != props.end() && client->is_number() && clients.count(client->get<long long>()));
        if (ours) return object["info"].value("state", "");
    }
    return "";
}

bool nodeExists(const std::string& nodeName) {
    RunOptions options;
    options.timeout = std::chrono::milliseconds(5000);
    auto listed = run({"pw-cli", "ls", "Node"}, options);
    return listed.out.find("node.name = \"" + nodeName + "\"") != std::string::npos;
}

bool waitForNode(const std::string& nodeName, bool present, std::chrono::milliseconds wait) {
    return eventually([&] { return nodeExists(nodeName) == present; }, wait);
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
