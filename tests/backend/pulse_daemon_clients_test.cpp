// A PulseAudio daemon's clients matched to the processes connected to its
// socket: only the clients that came through the socket take a peer, by
// ascending index; the daemon's own modules never do.
#include <gtest/gtest.h>

#include "platform/linux/client_processes.h"
#include "platform/pulse/daemon_clients.h"

namespace quorvel::testing {
namespace {

using platform::pulse::DaemonClient;

TEST(PulseDaemonClients, OnlySocketClientsTakePeersInIndexOrder) {
    // A claim fits a peer when it is that peer's pid, or pid 1 in the
    // sandboxes of peers 700 and 800.
    auto pair = [](const std::vector<int32_t>& claims, const std::vector<int32_t>& peers) {
        return platform::peersOfClients(claims, peers, [](int32_t peer, int32_t claimed) {
            return peer == claimed || (claimed == 1 && (peer == 700 || peer == 800));
        });
    };
    const DaemonClient module{false, 0};
    const DaemonClient moduleClaiming10{false, 10};
    struct Case {
        const char* label;
        std::map<uint32_t, DaemonClient> clients;
        std::vector<int32_t> peers;
        std::map<uint32_t, int32_t> processes;
    } cases[] = {
        {"modules before and between socket clients",
         {{0, module}, {1, module}, {4, {true, 0}}, {5, module}, {7, {true, 0}}},
         {10, 20},
         {{4, 10}, {7, 20}}},
        {"a module claiming a peer's pid takes nothing from it",
         {{0, moduleClaiming10}, {3, {true, 0}}},
         {10},
         {{3, 10}}},
        {"a client claiming another client's process",
         {{0, module}, {2, {true, 20}}, {3, {true, 20}}},
         {10, 20},
         {{2, 20}, {3, 10}}},
        {"a made-up pid gets the peer that is left",
         {{2, {true, 4194000}}, {6, module}, {9, {true, 20}}},
         {10, 20},
         {{2, 10}, {9, 20}}},
        {"two sandboxes that both say 1",
         {{1, module}, {2, {true, 1}}, {3, {true, 1}}},
         {700, 800},
         {{2, 700}, {3, 800}}},
        {"a socket client the kernel shows nobody for",
         {{1, {true, 10}}, {2, {true, 4242}}},
         {10, 0},
         {{1, 10}, {2, 0}}},
        {"only modules", {{0, module}, {1, moduleClaiming10}}, {10}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::pulse::socketClientProcesses(c.clients, c.peers, pair), c.processes);
    }
}

TEST(PulseDaemonClients, OnlyTheNativeProtocolsClientsCameThroughTheSocket) {
    EXPECT_TRUE(platform::pulse::cameThroughSocket("protocol-native.c"));
    for (const char* driver : {"module-loopback.c", "module-cli-protocol-unix.c", "PipeWire", ""}) {
        SCOPED_TRACE(driver);
        EXPECT_FALSE(platform::pulse::cameThroughSocket(driver));
    }
}

TEST(PulseDaemonClients, TheSocketPathOfAServerString) {
    struct Case {
        const char* server;
        const char* path;
    } cases[] = {
        {"/run/user/1000/pulse/native", "/run/user/1000/pulse/native"},
        {"unix:/run/user/1000/pulse/native", "/run/user/1000/pulse/native"},
        {"{0123abcd}unix:/run/user/1000/pulse/native", "/run/user/1000/pulse/native"},
        {"{0123abcd}/tmp/pulse-x/native", "/tmp/pulse-x/native"},
        {"tcp:localhost:4713", ""},
        {"localhost", ""},
        {"{unterminated/run/pulse/native", ""},
        {"unix:", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(platform::pulse::socketPathOf(c.server), c.path);
    }
}

}  // namespace
}  // namespace quorvel::testing
