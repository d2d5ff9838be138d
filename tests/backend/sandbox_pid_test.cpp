// Mapping a pid reported from inside a pid namespace to ours, against real
// processes in a private pid namespace (unshare needs root, as in CI).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "support/eventually.h"
#include "platform/linux/responsible_process.h"
#include "platform/linux/sandbox_pid.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

// The first child of `pid`, 0 while it has none.
int32_t firstChildOf(int pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int32_t child = 0;
    children >> child;
    return child;
}

const std::string kName = "qv-sandboxed-" + std::to_string(getpid() % 100);

class Sandboxed : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root here";
        // A name of its own: other sandboxes on the machine must not look alike.
        std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
        sandbox = std::make_unique<Child>(
            std::vector<std::string>{"unshare", "--pid", "--fork", "--kill-child", "--mount-proc", program, "600"});
        ASSERT_TRUE(eventually([&] {
            host = firstChildOf(sandbox->pid());
            if (host <= 0 || platform::namespaceProcessIds(host) != std::vector<int32_t>{host, 1}) return false;
            // Until unshare's child has exec'd, it is named unshare.
            std::ifstream comm("/proc/" + std::to_string(host) + "/comm");
            std::string name;
            comm >> name;
            return name == kName;
        })) << "the sandboxed process did not start";
    }
    void TearDown() override { std::filesystem::remove(program); }
    std::string program = "/tmp/" + kName;
    std::unique_ptr<Child> sandbox;
    int32_t host = 0;
};

TEST_F(Sandboxed, NamespacePidsOursFirst) {
    EXPECT_EQ(platform::namespaceProcessIds(host), (std::vector<int32_t>{host, 1}));
    EXPECT_EQ(platform::namespaceProcessIds(getpid()), std::vector<int32_t>{getpid()});
}

struct MappingCase {
    const char* label;
    std::string binary;
    std::string appId;
    bool mapsToTheSandboxedProcess;
};

void PrintTo(const MappingCase& c, std::ostream* out) { *out << c.label; }

class SandboxedMapping : public Sandboxed, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(SandboxedMapping, ReportedPidOne) {
    int32_t mapped = platform::hostProcessId({1, GetParam().binary, GetParam().appId});
    EXPECT_EQ(mapped, GetParam().mapsToTheSandboxedProcess ? host : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, SandboxedMapping,
    ::testing::Values(MappingCase{"NamedLikeTheSandboxedProcess", kName, "", true},
                      // Nothing to tell sandboxes apart by: left as reported.
                      MappingCase{"NoNameNoId", "", "", false},
                      MappingCase{"OtherName", "no-such-program", "", false},
                      MappingCase{"OtherFlatpakApp", kName, "org.example.Other", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HostPids, APidOfOursIsKept) {
    EXPECT_EQ(platform::hostProcessId({getpid(), "backend_tests", ""}), getpid());
    EXPECT_EQ(platform::hostProcessId({0, "x", ""}), 0);
}

// A Flatpak instance runs in its app-flatpak-<id>-<n>.scope: the sandboxed
// process is found by its application id, and only by that one.
TEST_F(Sandboxed, FlatpakApplicationIdFromTheScope) {
    auto mount = platform::cgroup2Mount();
    if (!mount) GTEST_SKIP() << "no cgroup2 hierarchy";
    std::string scope = *mount + "/app-flatpak-org.example.Meet-" + std::to_string(getpid()) + ".scope";
    std::error_code error;
    if (!std::filesystem::create_directory(scope, error)) GTEST_SKIP() << "cannot create a scope: " << error.message();
    std::ofstream(scope + "/cgroup.procs") << host << std::flush;
    EXPECT_EQ(platform::flatpakApplicationId(host), "org.example.Meet");
    EXPECT_EQ(platform::hostProcessId({1, kName, "org.example.Meet"}), host);
    EXPECT_EQ(platform::hostProcessId({1, kName, "org.example.Other"}), 1);
    EXPECT_EQ(platform::flatpakApplicationId(getpid()), "");
    // Back where it came from, so the scope can go.
    std::ofstream(*mount + "/cgroup.procs") << host << std::flush;
    EXPECT_TRUE(eventually([&] { return std::filesystem::remove(scope, error); }));
}

}  // namespace
}  // namespace quorvel::testing
