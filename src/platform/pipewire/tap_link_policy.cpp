#include "platform/pipewire/tap_link_policy.h"

#include <algorithm>

#include "platform/linux/audio_model/channel_map.h"
#include "platform/pipewire/graph_policy.h"

namespace quorvel::platform::pipewire {

bool followsNode(const GraphView& view, const TapSelection& selection, const ViewNode& node) {
    // Until the bound proxy's first info, a node has only its global's properties.
    if (node.state == NodeState::creating || node.mediaClass != "Stream/Output/Audio") return false;
    if (isOwnNode(node)) return false;
    const bool listed = node.pid > 0 && selection.pids.count(node.pid) > 0;
    if (selection.mixdown) return listed;
    // Everything applications play, but not loopbacks and filter chains (their
    // sources are tapped already), monitors, or ourselves.
    if (node.linkGroup || node.streamMonitor) return false;
    return !listed && !(node.pid > 0 && node.pid == view.selfPid);
}

const ViewNode* mainOutput(const GraphView& view, const MainOutputRule& rule) {
    if (rule.followsDefault) return defaultDevice(view, false);
    for (const auto& [id, node] : view.nodes)
        if (isDevice(node) && isSink(node) && node.name == rule.uid) return &node;
    return nullptr;
}

bool tapHears(const GraphView& view, const MainOutputRule& rule) {
    return rule.followsDefault || mainOutput(view, rule) != nullptr;
}

std::set<PortPair> wantedTapLinks(const GraphView& view, const TapSelection& selection, uint32_t captureNode,
                                  const MainOutputRule& rule) {
    std::set<PortPair> wanted;
    std::optional<uint32_t> inputLeft, inputRight;
    for (const auto& [id, port] : view.ports) {
        if (port.node != captureNode || port.output) continue;
        if (port.channel == "FL") inputLeft = id;
        if (port.channel == "FR") inputRight = id;
    }
    if (!inputLeft || !inputRight || !tapHears(view, rule)) return wanted;
    std::set<uint32_t> playing;
    for (const auto& link : view.links)
        if (link.inputNode != captureNode) playing.insert(link.outputNode);
    std::set<uint32_t> followed;
    for (const auto& [id, node] : view.nodes)
        if (playing.count(id) && followsNode(view, selection, node)) followed.insert(id);
    for (const auto& [id, port] : view.ports) {
        if (!port.output || port.monitor || !followed.count(port.node)) continue;
        audio_model::TapChannels channels = audio_model::tapChannelsFor(port.channel, port.index);
        if (channels.left) wanted.insert({id, *inputLeft});
        if (channels.right) wanted.insert({id, *inputRight});
    }
    return wanted;
}

std::set<uint32_t> failedLinks(const GraphView& view) {
    std::set<uint32_t> failed;
    for (const auto& link : view.links)
        if (link.failed) failed.insert(link.id);
    return failed;
}

LinkPlan planLinks(const std::set<PortPair>& wanted, const std::map<PortPair, HeldLink>& held,
                   std::chrono::steady_clock::time_point now, std::chrono::milliseconds interval) {
    LinkPlan plan;
    for (const auto& [ports, link] : held) {
        if (!wanted.count(ports)) {
            plan.drop.push_back(ports);
            continue;
        }
        if (link.alive) continue;
        auto since = now - link.made;
        if (since < interval) {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(interval - since);
            plan.retryIn = plan.retryIn ? std::min(*plan.retryIn, wait) : wait;
            continue;
        }
        plan.drop.push_back(ports);
        plan.make.push_back(ports);
    }
    for (const auto& ports : wanted)
        if (!held.count(ports)) plan.make.push_back(ports);
    return plan;
}

}  // namespace quorvel::platform::pipewire
