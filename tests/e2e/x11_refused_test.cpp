// An X server that refuses the agent (a display with its own key, and an
// Xauthority without it): -watch says nothing on standard error about it and
// asks that server again only after a pause, however often it ticks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/eventually.h"
#include "support/process_runner.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::Child;

// An Xauthority file with one MIT-MAGIC-COOKIE-1 key; the server that loads
// it takes only clients that send this key.
void writeAuthority(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    auto field = [&out](const std::string& bytes) {
        out.put(char(bytes.size() >> 8)).put(char(bytes.size() & 0xff));
        out.write(bytes.data(), std::streamsize(bytes.size()));
    };
    out.put(char(0x01)).put(char(0x00));  // FamilyLocal
    field("quorvel-test-host");
    field("0");
    field("MIT-MAGIC-COOKIE-1");
    field(std::string(16, '\x5a'));
}

size_t occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

TEST(WatchOnARefusingDisplay, StandardErrorStaysEmptyAndTheServerIsAskedRarely) {
    QUORVEL_REQUIRE_SESSION();
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    char pattern[] = "/tmp/quorvel-x11-refused-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    writeAuthority(folder + "/server.auth");

    // -audit 2 logs every client the server rejects.
    auto server = std::make_unique<Child>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-auth", folder + "/server.auth", "-audit", "2", "-nolisten", "tcp", "-screen", "0",
        "320x240x24"});
    auto number = server->readLine(10000ms);
    ASSERT_TRUE(number && !number->empty()) << server->takeErr();

    const char* source = std::getenv("QUORVEL_MIC_SOURCE");
    Child recorder({"pw-record", "--target", source ? source : "vmic", "/dev/null"});
    Child watch({testing::agentPath(), "-watch", "-EveryMs", "100"},
                {"DISPLAY=:" + *number, "XAUTHORITY=" + folder + "/missing", "SWAYSOCK", "WAYLAND_DISPLAY"});
    std::string seen = "\"pid\":" + std::to_string(recorder.pid()) + ",";
    bool recorded = testing::eventually([&] {
        auto line = watch.readLine(100ms);
        return line && line->find(seen) != std::string::npos;
    });
    ASSERT_TRUE(recorded) << watch.takeErr();
    // Twenty more ticks, each of which wants the windows of the recorder.
    std::this_thread::sleep_for(2000ms);
    watch.closeInput();
    ASSERT_TRUE(watch.wait(5000ms));
    EXPECT_EQ(watch.takeErr(), "");

    ::kill(server->pid(), SIGTERM);
    server->wait(5000ms);
    std::string log = server->takeErr();
    size_t rejected = occurrences(log, "rejected");
    EXPECT_GE(rejected, 1u) << "the agent never asked the server: " << log;
    EXPECT_LE(rejected, 1u) << "asked again within the pause: " << log;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvel
