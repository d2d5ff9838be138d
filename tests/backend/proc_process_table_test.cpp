#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/proc_process_table.h"
#include "platform/linux/responsible_process.h"
#include "support/eventually.h"
#include "support/test_names.h"

extern char** environ;

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using platform::ProcProcessTable;

// A child process that sleeps until the test ends it.
class Sleeper {
public:
    explicit Sleeper(const std::string& program) {
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("60"), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        waitUntilExecuted(program);
    }
    ~Sleeper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    pid_t pid() const { return pid_; }

private:
    // posix_spawn may return before the exec: wait until /proc shows the program.
    void waitUntilExecuted(const std::string& program) {
        if (pid_ <= 0) return;
        testing::eventually(
            [&] {
                std::error_code ignored;
                return fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ignored).filename() ==
                       fs::path(program).filename();
            },
            std::chrono::seconds(1));
    }
    pid_t pid_ = -1;
};

// Field 22 of /proc/PID/stat, the start time in clock ticks since boot.
unsigned long long startTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
    }
    return std::stoull(field);
}

unsigned long long ticksSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    auto ticks = static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
    return static_cast<unsigned long long>(now.tv_sec) * ticks +
           static_cast<unsigned long long>(now.tv_nsec) * ticks / 1000000000ull;
}

// A folder of copies of /bin/sleep under chosen names.
class ProcessTable : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-proc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string sleepCopy(const std::string& name) {
        fs::path copy = fs::path(folder_) / name;
        fs::copy_file("/bin/sleep", copy);
        fs::permissions(copy, fs::perms::owner_all);
        return copy.string();
    }
    ProcProcessTable table;
    std::string folder_;
};

TEST_F(ProcessTable, ParentAndNameOfAChildWithBlanksAndParentheses) {
    Sleeper child(sleepCopy("a (b) c"));
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(table.parentOf(child.pid()), getpid());
    EXPECT_EQ(table.shortName(child.pid()), "a (b) c");
}

TEST_F(ProcessTable, NameWithAClosingParenthesisAtItsEnd) {
    Sleeper child(sleepCopy("x) 1 2 (y)"));
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(table.parentOf(child.pid()), getpid());
    EXPECT_EQ(table.shortName(child.pid()), "x) 1 2 (y)");
}

TEST_F(ProcessTable, ACutNameIsCompletedFromTheExecutable) {
    const std::string longName = "a-rather-long-recorder-name";
    Sleeper child(sleepCopy(longName));
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(table.shortName(child.pid()), longName);
    // Also once the executable is gone (its link then ends in " (deleted)").
    fs::remove(fs::path(folder_) / longName);
    EXPECT_EQ(table.shortName(child.pid()), longName);
}

TEST_F(ProcessTable, AFifteenByteNameThatIsNotTheExecutablesStaysAsItIs) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_NAME, "fifteen-bytes-x");
        char done = 1;
        (void)!write(ready[1], &done, 1);
        pause();
        _exit(0);
    }
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    EXPECT_EQ(table.shortName(child), "fifteen-bytes-x");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(ProcessTable, ProcessesThatDoNotExistHaveNothing) {
    Sleeper child(sleepCopy("short-lived"));
    pid_t gone = child.pid();
    kill(gone, SIGKILL);
    waitpid(gone, nullptr, 0);
    for (int32_t pid : {int32_t(gone), 0, -1, std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(table.parentOf(pid), std::nullopt) << pid;
        EXPECT_EQ(table.shortName(pid), std::nullopt) << pid;
    }
    // The child's own exit is not reaped twice.
    EXPECT_EQ(table.parentOf(getpid()), getppid());
}

struct UnitCase {
    const char* unit;
    bool app;
};

class AppUnitName : public ::testing::TestWithParam<UnitCase> {};

TEST_P(AppUnitName, FollowsTheDesktopConvention) { EXPECT_EQ(platform::isAppUnitName(GetParam().unit), GetParam().app); }

INSTANTIATE_TEST_SUITE_P(
    Names, AppUnitName,
    ::testing::Values(UnitCase{"app-flatpak-org.mozilla.firefox-12345.scope", true},
                      UnitCase{"app-org.chromium.Chromium-4242.scope", true},
                      UnitCase{"app-gnome-org.gnome.Nautilus-777.scope", true},
                      UnitCase{"app-gnome-org.gnome.Evolution\\x2dalarm\\x2dnotify-2089.scope", true},
                      UnitCase{"app-org.gnome.Terminal.service", true},
                      UnitCase{"app-gnome-signal@ab12cd.service", true},
                      UnitCase{"vte-spawn-8bd9d5d7-6a5c-4d2e-9dc5-2f0c9c4c9d0e.scope", false},
                      UnitCase{"session-2.scope", false},
                      UnitCase{"app.slice", false},
                      UnitCase{"app-.scope", false},
                      UnitCase{"app-nodash.scope", false},
                      UnitCase{"app-@x.service", false},
                      UnitCase{"dbus-:1.2-org.freedesktop.portal@0.service", false},
                      UnitCase{"", false}),
    [](const auto& info) { return testing::caseName(info.index, info.param.unit); });

TEST(UnitNameEscapes, HexEscapesAreDecoded) {
    EXPECT_EQ(platform::unescapedUnitName("app-a\\x2db-1.scope"), "app-a-b-1.scope");
    EXPECT_EQ(platform::unescapedUnitName("trailing\\x2"), "trailing\\x2");
    EXPECT_EQ(platform::unescapedUnitName("bad\\xzz"), "bad\\xzz");
}

// Fakes an application's scope as the session manager would make one, when
// the machine lets the test create cgroups.
class AppScope : public ProcessTable {
protected:
    void SetUp() override {
        ProcessTable::SetUp();
        auto mount = platform::cgroup2Mount();
        auto own = platform::cgroupPathOf(getpid());
        if (!mount || !own) GTEST_SKIP() << "no cgroup2 hierarchy";
        mount_ = *mount;
        home_ = mount_ + (*own == "/" ? std::string() : *own);
        std::error_code error;
        for (const auto& name : {appScopeName(), std::string("vte-spawn-quorvel-test.scope")}) {
            fs::path path = fs::path(mount_) / name;
            if (!fs::create_directory(path, error) || error)
                GTEST_SKIP() << "cannot create cgroups here: " << error.message();
            created_.push_back(path);
        }
    }
    void TearDown() override {
        for (const auto& path : created_) {
            // Hand every member back before the folder can go.
            std::ifstream members(path / "cgroup.procs");
            for (std::string pid; std::getline(members, pid);) moveTo(home_, pid);
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        ProcessTable::TearDown();
    }
    std::string appScopeName() const { return "app-org.quorvel.Test-" + std::to_string(getpid()) + ".scope"; }
    static bool moveTo(const std::string& cgroup, const std::string& pid) {
        std::ofstream procs(cgroup + "/cgroup.procs");
        procs << pid << std::flush;
        return bool(procs);
    }
    bool enter(const fs::path& cgroup, pid_t pid) { return moveTo(cgroup.string(), std::to_string(pid)); }

    std::string mount_, home_;
    std::vector<fs::path> created_;
};

TEST_F(AppScope, TheOldestProcessOfAnAppScopeIsResponsible) {
    Sleeper main(sleepCopy("app-main"));
    // Start times count in clock ticks since boot: the helper starts a tick later.
    ASSERT_TRUE(testing::eventually([&] { return ticksSinceBoot() > startTicks(main.pid()); }));
    Sleeper helper(sleepCopy("app-helper"));
    ASSERT_TRUE(enter(created_[0], helper.pid()));
    ASSERT_TRUE(enter(created_[0], main.pid()));
    EXPECT_EQ(platform::responsibleProcess(helper.pid()), main.pid());
    EXPECT_EQ(platform::responsibleProcess(main.pid()), main.pid());
}

TEST_F(AppScope, OtherCgroupsHaveNoAnswer) {
    Sleeper shell(sleepCopy("terminal-child"));
    ASSERT_TRUE(enter(created_[1], shell.pid()));
    EXPECT_EQ(platform::responsibleProcess(shell.pid()), 0);
    Sleeper outside(sleepCopy("outside"));
    EXPECT_EQ(platform::responsibleProcess(outside.pid()), 0);  // the test's own cgroup
    EXPECT_EQ(platform::responsibleProcess(0), 0);
    EXPECT_EQ(platform::responsibleProcess(-5), 0);
}

}  // namespace
}  // namespace quorvel
