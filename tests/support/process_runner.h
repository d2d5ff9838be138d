// Runs the agent (or any program) as a child with a given stdin, environment
// and arguments, and collects what it printed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::testing {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
    bool timedOut = false;
};

struct RunOptions {
    std::string input;            // written to stdin, which is then closed
    std::vector<std::string> env; // extra NAME=VALUE entries
    std::vector<std::string> unset;
    std::chrono::milliseconds timeout{10000};
};

std::string agentPath();
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});
RunResult runAgent(const std::vector<std::string>& arguments, const RunOptions& options = {});

// A running child whose stdin stays open until closeInput().
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Child();  // kills a child still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int pid() const { return pid_; }
    void write(const std::string& bytes);
    void closeInput();
    // Reads what stdout has so far, waiting at most `wait` for `atLeast` bytes.
    std::string readOut(size_t atLeast, std::chrono::milliseconds wait);
    // Reads one line of stdout (without its line feed), or nothing on timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds wait);
    std::string takeErr();
    // Waits for the exit; nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void kill();

private:
    void pump(std::chrono::milliseconds wait);
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outBuffer_, errBuffer_;
    std::optional<int> status_;
};

// What a shell command printed on stdout (empty when it cannot run).
std::string commandOutput(const std::string& command);
// The text's lines, without their line feeds.
std::vector<std::string> splitLines(const std::string& text);

// True when the private desktop session's services are reachable. Without
// them a test skips, unless QUORVEL_REQUIRE_SESSION is set, where it fails.
bool sessionAvailable();

}  // namespace quorvel::testing

#define QUORVEL_REQUIRE_SESSION()                                                    \
    do {                                                                             \
        if (!::quorvel::testing::sessionAvailable()) {                               \
            if (std::getenv("QUORVEL_REQUIRE_SESSION"))                              \
                FAIL() << "the private desktop session is not running";              \
            GTEST_SKIP() << "no private desktop session (scripts/session start)";    \
        }                                                                            \
    } while (0)
