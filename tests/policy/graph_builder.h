// Hand-written graphs for the policy tests: nodes, their ports and links, as
// the registry cache would show them.
#pragma once

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/pipewire/graph_view.h"
#include "platform/pipewire/tap_link_policy.h"

namespace quorvel::testing {

using platform::pipewire::GraphView;
using platform::pipewire::NodeState;
using platform::pipewire::PortPair;
using platform::pipewire::ViewNode;
using platform::pipewire::ViewPort;

constexpr int32_t kSelfPid = 777;

class GraphBuilder {
public:
    GraphBuilder() { view.selfPid = kSelfPid; }

    uint32_t node(const std::string& name, const std::string& mediaClass, int32_t pid = 0,
                  NodeState state = NodeState::running) {
        ViewNode node;
        node.id = next_++;
        node.serial = node.id + 1000;
        node.name = name;
        node.mediaClass = mediaClass;
        node.pid = pid;
        node.state = state;
        view.nodes[node.id] = node;
        return node.id;
    }
    uint32_t sink(const std::string& name) {
        uint32_t id = node(name, "Audio/Sink", 0, NodeState::idle);
        ports(id, false, {"FL", "FR"});
        ports(id, true, {"FL", "FR"}, true);  // its monitor
        return id;
    }
    uint32_t source(const std::string& name) {
        uint32_t id = node(name, "Audio/Source", 0, NodeState::idle);
        ports(id, true, {"FL", "FR"});
        return id;
    }
    // A playback stream of `pid` with output ports in these positions.
    uint32_t player(const std::string& name, int32_t pid, std::initializer_list<const char*> channels = {"FL", "FR"},
                    NodeState state = NodeState::running) {
        uint32_t id = node(name, "Stream/Output/Audio", pid, state);
        ports(id, true, channels);
        return id;
    }
    uint32_t recorder(const std::string& name, int32_t pid, NodeState state = NodeState::running) {
        uint32_t id = node(name, "Stream/Input/Audio", pid, state);
        ports(id, false, {"FL", "FR"});
        return id;
    }
    ViewNode& at(uint32_t id) { return view.nodes.at(id); }

    // Ports numbered per node and direction, as port.id is.
    std::vector<uint32_t> ports(uint32_t node, bool output, std::initializer_list<const char*> channels,
                                bool monitor = false) {
        std::vector<uint32_t> made;
        uint32_t index = 0;
        for (const auto& [id, port] : view.ports)
            if (port.node == node && port.output == output) ++index;
        for (const char* channel : channels) {
            ViewPort port{next_++, node, output, channel, index++, monitor};
            view.ports[port.id] = port;
            made.push_back(port.id);
        }
        return made;
    }
    uint32_t port(uint32_t node, bool output, const std::string& channel) const {
        for (const auto& [id, port] : view.ports)
            if (port.node == node && port.output == output && port.channel == channel && !port.monitor) return id;
        return 0;
    }
    // Links each output port of `from` (a sink's are its monitor) to the input
    // of `to` with the same channel, a MONO one to every channel, as a session
    // manager would.
    void connect(uint32_t from, uint32_t to) {
        std::vector<platform::pipewire::ViewLink> made;
        for (const auto& [outId, out] : view.ports) {
            if (out.node != from || !out.output) continue;
            for (const auto& [inId, in] : view.ports) {
                if (in.node != to || in.output) continue;
                if (in.channel == out.channel || in.channel == "MONO" || out.channel == "MONO")
                    made.push_back({0, from, outId, to, inId});
            }
        }
        for (auto& link : made) {
            link.id = next_++;
            view.links.push_back(link);
        }
    }
    // The agent's own capture node, as the aggregate device makes it.
    uint32_t captureNode(const std::string& name = "quorvel-tap-1") {
        uint32_t id = node(name, "Stream/Input/Audio", kSelfPid);
        ports(id, false, {"FL", "FR"});
        return id;
    }
    void defaults(std::optional<std::string> sink, std::optional<std::string> source) {
        view.defaultSink = sink;
        view.defaultSource = source;
    }

    // "node:CHANNEL->CHANNEL" for each pair, to compare with a readable table.
    std::set<std::string> describe(const std::set<PortPair>& links) const {
        std::set<std::string> text;
        for (const auto& [out, in] : links) {
            const ViewPort& from = view.ports.at(out);
            const ViewPort& to = view.ports.at(in);
            text.insert(view.nodes.at(from.node).name + ":" + from.channel + "->" + to.channel);
        }
        return text;
    }

    GraphView view;

private:
    uint32_t next_ = 30;
};

inline std::string json(const std::string& name) { return "{ \"name\": \"" + name + "\" }"; }

}  // namespace quorvel::testing
