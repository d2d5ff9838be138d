// What the browser lookups keep of each process between scans of the process
// table, on a stand-in for /proc: a process is read once in its life, a pid
// taken by another process (or a process that runs another program) is read
// again, and a process gone is forgotten.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/browser/process_facts.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;
using platform::browser::ProcessFacts;

constexpr int32_t kPid = 4000;
// Long after boot for a process that has settled, a few ticks after boot.
constexpr unsigned long long kLongAgo = 100;

struct Program {
    std::string shortName;
    unsigned long long started = kLongAgo;
    unsigned long long codeStart = 0x5600000000;
    std::string executable;
    std::vector<std::string> arguments;
};

std::string statLine(int32_t pid, const Program& program) {
    // Fields 1 to 28: pid, name, state, parent, ... start time (22), ...
    // code start and end (26, 27), stack start.
    return std::to_string(pid) + " (" + program.shortName + ") S 1 " + std::to_string(pid) +
           " 0 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 " + std::to_string(program.started) + " 1000 10 1000 " +
           std::to_string(program.codeStart) + " " + std::to_string(program.codeStart + 0x1000) + " 140000\n";
}

// A stand-in /proc in a folder of its own.
class FakeProc {
public:
    FakeProc() {
        char pattern[] = "/tmp/quorvel-proc.XXXXXX";
        root_ = mkdtemp(pattern);
    }
    ~FakeProc() { fs::remove_all(root_); }
    const std::string& root() const { return root_; }

    void run(int32_t pid, const Program& program) {
        fs::path folder = fs::path(root_) / std::to_string(pid);
        fs::create_directories(folder);
        std::ofstream(folder / "stat") << statLine(pid, program);
        std::string arguments;
        for (const auto& argument : program.arguments) arguments += argument + '\0';
        std::ofstream(folder / "cmdline") << arguments;
        fs::remove(folder / "exe");
        fs::create_symlink(program.executable, folder / "exe");
    }
    void end(int32_t pid) { fs::remove_all(fs::path(root_) / std::to_string(pid)); }

private:
    std::string root_;
};

const Program kChromium{"chromium", kLongAgo, 0x5600000000, "/usr/lib/chromium/chromium", {"chromium", "--x"}};
const Program kFirefox{"firefox-esr", kLongAgo, 0x5700000000, "/usr/lib/firefox-esr/firefox-esr", {"firefox-esr"}};

// The clock ticks after boot of now: a process started then has not settled.
unsigned long long ticksNow() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    auto perSecond = (unsigned long long)(sysconf(_SC_CLK_TCK));
    return (unsigned long long)(now.tv_sec) * perSecond;
}

class BrowserProcessFacts : public ::testing::Test {
protected:
    FakeProc proc;
    ProcessFacts facts{proc.root()};

    void expectProgram(const Program& program) {
        EXPECT_EQ(facts.shortName(kPid), program.shortName);
        EXPECT_EQ(facts.executableName(kPid), fs::path(program.executable).filename().string());
        EXPECT_EQ(facts.commandLine(kPid), program.arguments);
    }
};

TEST_F(BrowserProcessFacts, AKnownProcessIsNotReadAgain) {
    proc.run(kPid, kChromium);
    facts.scan();
    ASSERT_EQ(facts.processIDs(), std::vector<int32_t>{kPid});
    expectProgram(kChromium);
    // Its executable and arguments changed on disk, its stat did not: what
    // the first scan read still answers, so they were not read again.
    Program rewritten = kChromium;
    rewritten.executable = "/usr/bin/impostor";
    rewritten.arguments = {"impostor"};
    proc.run(kPid, rewritten);
    facts.scan();
    expectProgram(kChromium);
}

TEST_F(BrowserProcessFacts, AProcessGoneIsForgotten) {
    proc.run(kPid, kChromium);
    facts.scan();
    proc.end(kPid);
    facts.scan();
    EXPECT_TRUE(facts.processIDs().empty());
    EXPECT_EQ(facts.shortName(kPid), "");
    EXPECT_EQ(facts.executableName(kPid), "");
    EXPECT_TRUE(facts.commandLine(kPid).empty());
    // Back with the very same stat: only a kept entry could answer without
    // reading its executable.
    Program same = kChromium;
    same.executable = "/usr/bin/other";
    proc.run(kPid, same);
    facts.scan();
    EXPECT_EQ(facts.executableName(kPid), "other");
}

// What tells that the pid now runs another program, which is read afresh.
struct ChangeCase {
    const char* label;
    Program after;
};
void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.label; }

class ProgramChanges : public BrowserProcessFacts, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ProgramChanges, ThePidIsReadAgain) {
    proc.run(kPid, kChromium);
    facts.scan();
    expectProgram(kChromium);
    proc.run(kPid, GetParam().after);
    facts.scan();
    expectProgram(GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Browser, ProgramChanges,
    ::testing::Values(
        // The pid reused by a new process with the same name and code.
        ChangeCase{"AnotherStartTime",
                   {"chromium", kLongAgo + 1, 0x5600000000, "/usr/bin/chromium-impostor", {"impostor"}}},
        ChangeCase{"ExecOfAnotherName",
                   {"firefox-esr", kLongAgo, 0x5600000000, kFirefox.executable, kFirefox.arguments}},
        // An exec of a program with the same short name maps new code.
        ChangeCase{"ExecOfTheSameName", {"chromium", kLongAgo, 0x5800000000, "/opt/chromium/chromium", {"chromium"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Just after a fork or an exec a process is still being set up: it is read
// on every scan until it has settled.
TEST_F(BrowserProcessFacts, AYoungProcessIsReadOnEveryScan) {
    Program young = kChromium;
    young.started = ticksNow();
    proc.run(kPid, young);
    facts.scan();
    expectProgram(young);
    young.arguments = {"chromium", "--type=renderer"};
    young.executable = "/usr/lib/chromium/chromium-helper";
    proc.run(kPid, young);
    facts.scan();
    expectProgram(young);
}

TEST_F(BrowserProcessFacts, EveryProcessIsListedAndItsParentFollowed) {
    proc.run(kPid, kChromium);
    proc.run(kPid + 1, kFirefox);
    proc.run(12, kChromium);
    fs::create_directories(fs::path(proc.root()) / "self");  // not a process
    facts.scan();
    EXPECT_EQ(facts.processIDs(), (std::vector<int32_t>{12, kPid, kPid + 1}));
    EXPECT_EQ(facts.parentOf(kPid), 1);
    EXPECT_EQ(facts.parentOf(99), 0);
}

struct StatCase {
    const char* label;
    std::string text;
    std::optional<std::string> shortName;
    int32_t parent = 0;
    unsigned long long started = 0;
};
void PrintTo(const StatCase& c, std::ostream* out) { *out << c.label; }

class StatTexts : public ::testing::TestWithParam<StatCase> {};

TEST_P(StatTexts, NameParentAndStartTime) {
    auto stat = ProcessFacts::parseStat(GetParam().text);
    ASSERT_EQ(stat.has_value(), GetParam().shortName.has_value());
    if (!stat) return;
    EXPECT_EQ(stat->shortName, *GetParam().shortName);
    EXPECT_EQ(stat->parent, GetParam().parent);
    EXPECT_EQ(stat->started, GetParam().started);
}

INSTANTIATE_TEST_SUITE_P(
    Browser, StatTexts,
    ::testing::Values(
        StatCase{"Plain", statLine(7, {"chromium", 77, 1, "", {}}), "chromium", 1, 77},
        // A name may hold blanks and parentheses; only the last ')' ends it.
        StatCase{"NameWithParentheses", statLine(7, {"a) S 99 (b", 88, 1, "", {}}), "a) S 99 (b", 1, 88},
        StatCase{"CutBeforeTheStartTime", "7 (x) S 1 7 7 0 -1 0 0 0\n", std::nullopt},
        StatCase{"NoName", "7 x S 1\n", std::nullopt},
        StatCase{"ParentNotANumber", "7 (x) S y 7 7 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 5 1 1 1 1 1 1\n",
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace quorvel::testing
