// An owner that stops reading standard output and then closes standard
// input: the agent must still end, even while a write to the full pipe holds
// stdout's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/process_runner.h"

extern char** environ;

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Generous: only an agent that hangs misses it.
constexpr auto kEnds = 10s;

struct StalledCase {
    std::string name;
    std::vector<std::string> arguments;
};

void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }

// The agent, with stdout on a pipe the test has already filled and never reads.
class StalledOwner {
public:
    explicit StalledOwner(const std::vector<std::string>& arguments) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        fillPipe(out[1]);
        std::vector<std::string> argv{testing::agentPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> raw;
        for (auto& arg : argv) raw.push_back(arg.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~StalledOwner() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
    }
    StalledOwner(const StalledOwner&) = delete;
    StalledOwner& operator=(const StalledOwner&) = delete;

    pid_t pid() const { return pid_; }
    void closeInput() {
        close(input_);
        input_ = -1;
    }
    // True once one of the agent's threads waits for room in the full pipe.
    bool writerBlocked() const {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
            std::ifstream wchan(task.path() / "wchan");
            std::string where;
            std::getline(wchan, where);
            if (where.find("pipe_write") != std::string::npos) return true;  // pipe_write, anon_pipe_write
        }
        return false;
    }
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        testing::eventually(
            [&] {
                int raw = 0;
                if (!status_ && waitpid(pid_, &raw, WNOHANG) == pid_)
                    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return status_.has_value();
            },
            timeout);
        return status_;
    }

private:
    static void fillPipe(int fd) {
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        std::string filler(4096, 'x');
        while (write(fd, filler.data(), filler.size()) > 0) {
        }
        fcntl(fd, F_SETFL, flags);  // the agent gets an ordinary blocking pipe
    }

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    std::optional<int> status_;
};

class StalledOwnerTest : public ::testing::TestWithParam<StalledCase> {};

TEST_P(StalledOwnerTest, EndsWhenStdinClosesWhileAWriteIsStuck) {
    QUORVEL_REQUIRE_SESSION();
    StalledOwner owner(GetParam().arguments);
    ASSERT_GT(owner.pid(), 0);
    ASSERT_TRUE(testing::eventually([&] { return owner.writerBlocked(); }, kEnds)) << "the agent never wrote to stdout";
    owner.closeInput();
    auto status = owner.waitForExit(kEnds);
    ASSERT_TRUE(status.has_value()) << "the agent did not end after stdin closed";
    EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, StalledOwnerTest,
                         ::testing::Values(StalledCase{"Watch", {"-watch", "-EveryMs", "100"}},
                                           StalledCase{"CaptureMic", {"-Capture", "mic"}},
                                           StalledCase{"CaptureSystem", {"-Capture", "system"}}),
                         [](const ::testing::TestParamInfo<StalledCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel
