// What a client says of its own pid, weighed against the kernel's word,
// against real processes in private pid namespaces (unshare needs root, as
// in CI).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include "platform/linux/responsible_process.h"
#include "platform/linux/sandbox_pid.h"
#include "support/eventually.h"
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

std::string shortName(int32_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    comm >> name;
    return name;
}

const std::string kName = "qv-sandboxed-" + std::to_string(getpid() % 100);

// One sandbox: `program` as its pid 1, with a second process of the same
// program as its pid 2.
struct Sandbox {
    explicit Sandbox(const std::string& program)
        : unshare({"unshare", "--pid", "--fork", "--kill-child", "--mount-proc", "sh", "-c",
                   program + " 600 & exec " + program + " 600"}) {}
    // Its pid 1 and pid 2 in our namespace, once both run under the program's name.
    bool started() {
        first = firstChildOf(unshare.pid());
        if (first <= 0 || platform::namespaceProcessIds(first) != std::vector<int32_t>{first, 1}) return false;
        second = firstChildOf(first);
        if (second <= 0 || platform::namespaceProcessIds(second) != std::vector<int32_t>{second, 2}) return false;
        return shortName(first) == kName && shortName(second) == kName;
    }
    Child unshare;
    int32_t first = 0, second = 0;
};

class Sandboxed : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root here";
        // A name of its own: other sandboxes on the machine must not look alike.
        std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
        one = std::make_unique<Sandbox>(program);
        two = std::make_unique<Sandbox>(program);
        ASSERT_TRUE(eventually([&] { return one->started() && two->started(); })) << "the sandboxes did not start";
    }
    void TearDown() override {
        one.reset();
        two.reset();
        std::filesystem::remove(program);
    }
    std::string program = "/tmp/" + kName;
    std::unique_ptr<Sandbox> one, two;
};

TEST_F(Sandboxed, NamespacePidsOursFirst) {
    EXPECT_EQ(platform::namespaceProcessIds(one->first), (std::vector<int32_t>{one->first, 1}));
    EXPECT_EQ(platform::namespaceProcessIds(getpid()), std::vector<int32_t>{getpid()});
    EXPECT_EQ(platform::pidNamespaceOf(one->first), platform::pidNamespaceOf(one->second));
    EXPECT_NE(platform::pidNamespaceOf(one->first), platform::pidNamespaceOf(two->first));
    EXPECT_NE(platform::pidNamespaceOf(one->first), platform::pidNamespaceOf(getpid()));
}

// The credential is the kernel's (a host pid); the claim is the client's own
// word, and only ever picks inside the credential's sandbox.
TEST_F(Sandboxed, AClaimPicksOnlyInsideTheCredentialsSandbox) {
    struct Case {
        const char* label;
        int32_t credential, claimed, chosen;
    } cases[] = {
        {"its own pid in the sandbox", one->first, 1, one->first},
        {"the same pid in the other sandbox", two->first, 1, two->first},
        {"another process of its sandbox", one->first, 2, one->second},
        {"back from the second to the first", two->second, 1, two->first},
        {"no claim", one->second, 0, one->second},
        {"a pid its sandbox does not have", one->first, 3, 0},
        {"a host pid, from inside a sandbox", one->first, getpid(), 0},
        {"a host process claiming another host process", getpid(), one->first, 0},
        {"a host process claiming itself", getpid(), getpid(), getpid()},
        {"a credential that is no process", 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::sandboxProcess(c.credential, c.claimed), c.chosen);
        // Whatever the claim, the answer is the credential or a process of its sandbox.
        EXPECT_EQ(platform::claimedWithin(c.credential, c.claimed), c.chosen ? c.chosen : c.credential);
    }
}

// A Flatpak instance runs in its app-flatpak-<id>-<n>.scope.
TEST_F(Sandboxed, FlatpakApplicationIdFromTheScope) {
    auto mount = platform::cgroup2Mount();
    if (!mount) GTEST_SKIP() << "no cgroup2 hierarchy";
    std::string scope = *mount + "/app-flatpak-org.example.Meet-" + std::to_string(getpid()) + ".scope";
    std::error_code error;
    if (!std::filesystem::create_directory(scope, error)) GTEST_SKIP() << "cannot create a scope: " << error.message();
    std::ofstream(scope + "/cgroup.procs") << one->first << std::flush;
    EXPECT_EQ(platform::flatpakApplicationId(one->first), "org.example.Meet");
    EXPECT_EQ(platform::flatpakApplicationId(getpid()), "");
    // Back where it came from, so the scope can go.
    std::ofstream(*mount + "/cgroup.procs") << one->first << std::flush;
    EXPECT_TRUE(eventually([&] { return std::filesystem::remove(scope, error); }));
}

}  // namespace
}  // namespace quorvel::testing
