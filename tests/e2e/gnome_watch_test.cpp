// "-watch" and "-list" under a headless GNOME Shell with the project's Shell
// extension: a native Wayland terminal whose command records from the
// virtual microphone, launched in its own app scope as a desktop launches
// apps, and an XWayland client that records, each listed once with its
// exact title. The extension answers quorvel-audio alone, outside any
// sandbox, with the windows of the processes it names; and a client of a
// bus that owns the shell's and the extension's names is never asked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/app_scope.h"
#include "support/eventually.h"
#include "support/headless_gnome_shell.h"
#include "support/process_runner.h"
#include "support/stand_in_shell.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::AppScope;
using testing::Child;
using Clock = std::chrono::steady_clock;

std::string micSource() {
    const char* name = std::getenv("QUORVEL_MIC_SOURCE");
    return name ? name : "vmic";
}

// The extension's form this shell loads: ES modules from GNOME 45 on.
std::string extensionFolder() {
    int version = testing::gnomeShellMajorVersion();
    return std::string(QUORVEL_SOURCE_DIR) + "/data/gnome-shell/" +
           (version >= 45 ? "quorvel-windows@quorvel" : "quorvel-windows-legacy@quorvel");
}

std::vector<std::string> withEnvironment(const std::vector<std::string>& environment,
                                         const std::vector<std::string>& command) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

// Waits for a line of the child that says `word`.
bool announced(Child& child, const std::string& word, std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    while (Clock::now() < deadline) {
        auto line = child.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) return false;
        if (*line == word) return true;
    }
    return false;
}

TEST(GnomeShell, RecordingNativeAndXWaylandWindowsAreListedOnceWithTheirTitles) {
    QUORVEL_REQUIRE_SESSION();
    if (!testing::headlessGnomeShellPossible() || ::access("/usr/bin/foot", X_OK) != 0)
        GTEST_SKIP() << "needs gnome-shell, dbus-daemon, foot and setpriv";
    testing::HeadlessGnomeShell shell(extensionFolder());
    ASSERT_TRUE(shell.ready()) << shell.problem();
    AppScope scope("app-foot-" + std::to_string(getpid()) + ".scope");
    if (scope.path().empty()) GTEST_SKIP() << "cannot create an app scope here";
    auto environment = shell.clientEnvironment();

    const std::string nativeTitle = "Standup \"mic\" \u00e9 \u2014 foot";
    Child foot({"sh", "-c",
                "echo $$ > " + scope.path() + "/cgroup.procs && exec foot -T '" + nativeTitle +
                    "' sh -c 'exec parec -d " + micSource() + " >/dev/null'"},
               environment);
    const std::string xTitle = "Retro \\ call \u65e5\u672c";
    Child xclient(withEnvironment(environment, {QUORVEL_RECORDER_WINDOW, "--title=" + xTitle}));
    ASSERT_TRUE(announced(xclient, "window", 20s)) << "the XWayland client showed no window: " << xclient.takeErr();

    Child watch(withEnvironment(environment, {testing::agentPath(), "-watch", "-EveryMs", "250"}));
    std::map<std::string, int> seen;  // title -> entries in the line that had both
    std::string last;
    auto deadline = Clock::now() + 40s;
    while (seen.empty() && Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) break;
        last = *line;
        std::map<std::string, int> titles;
        auto document = nlohmann::json::parse(*line);
        for (const auto& entry : document["windows"]) {
            if (entry["title"] == nativeTitle && entry["root"] == foot.pid()) ++titles[nativeTitle];
            if (entry["title"] == xTitle && entry["root"] == xclient.pid()) ++titles[xTitle];
        }
        if (titles.size() == 2) seen = titles;
    }
    ASSERT_FALSE(seen.empty()) << "the two windows never showed together; last: " << last;
    EXPECT_EQ(seen[nativeTitle], 1) << last;
    EXPECT_EQ(seen[xTitle], 1) << "the XWayland window is in both lists, and must be listed once: " << last;
    watch.closeInput();
    EXPECT_EQ(watch.wait(5s), 0);

    testing::RunOptions options;
    options.env = environment;
    auto list = testing::runAgent({"-list"}, options);
    std::map<int, int> rows;
    for (const auto& line : testing::splitLines(list.out)) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) ++rows[std::stoi(line.substr(0, tab))];
    }
    EXPECT_EQ(rows[foot.pid()], 1) << list.out;
    EXPECT_EQ(rows[xclient.pid()], 1) << list.out;
}

// A folder with a program named quorvel-audio that is gdbus: the extension
// knows the agent by its executable's name, wherever it is installed.
class AgentNamedGdbus {
public:
    AgentNamedGdbus() {
        char pattern[] = "/tmp/quorvel-agent-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        std::error_code error;
        std::filesystem::copy_file("/usr/bin/gdbus", folder_ + "/quorvel-audio", error);
        if (!error) std::filesystem::permissions(folder_ + "/quorvel-audio", std::filesystem::perms(0755), error);
        if (!error) path_ = folder_ + "/quorvel-audio";
    }
    ~AgentNamedGdbus() {
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    const std::string& path() const { return path_; }

private:
    std::string folder_, path_;
};

// GetWindows for `pids` as `caller` (a gdbus), run through `prefix` first.
testing::RunResult askForWindows(const testing::HeadlessGnomeShell& shell, const std::string& caller,
                                 const std::vector<int>& pids, const std::vector<std::string>& prefix = {}) {
    std::string list = "@au [";
    for (size_t i = 0; i < pids.size(); ++i) list += (i ? ", " : "") + std::to_string(pids[i]);
    list += "]";
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {caller, "call", "--session", "--dest", "org.quorvel.AudioWindows", "--object-path",
                             "/org/quorvel/AudioWindows", "--method", "org.quorvel.AudioWindows.GetWindows", list});
    testing::RunOptions options;
    options.env = {"DBUS_SESSION_BUS_ADDRESS=" + shell.sessionBus()};
    return testing::run(argv, options);
}

TEST(GnomeShellExtension, AnswersTheAgentAloneWithTheWindowsOfTheProcessesAsked) {
    if (!testing::headlessGnomeShellPossible() || ::access("/usr/bin/foot", X_OK) != 0 ||
        ::access("/usr/bin/gdbus", X_OK) != 0)
        GTEST_SKIP() << "needs gnome-shell, dbus-daemon, foot, gdbus and setpriv";
    testing::HeadlessGnomeShell shell(extensionFolder());
    ASSERT_TRUE(shell.ready()) << shell.problem();
    AgentNamedGdbus agent;
    ASSERT_FALSE(agent.path().empty());
    auto environment = shell.clientEnvironment();
    Child asked({"foot", "-T", "Asked window", "sleep", "600"}, environment);
    Child other({"foot", "-T", "Other window", "sleep", "600"}, environment);

    testing::RunResult both;
    ASSERT_TRUE(testing::eventually(
        [&] {
            both = askForWindows(shell, agent.path(), {asked.pid(), other.pid()});
            return both.out.find("Asked window") != std::string::npos &&
                   both.out.find("Other window") != std::string::npos;
        },
        60s))
        << "the two windows never showed: " << both.out << both.err;

    auto one = askForWindows(shell, agent.path(), {asked.pid()});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("Asked window"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("Other window"), std::string::npos) << "a window of a process not asked: " << one.out;
    auto none = askForWindows(shell, agent.path(), {});
    EXPECT_EQ(none.out.find("window"), std::string::npos) << none.out;

    // Any other program, and the agent itself in a sandbox of its own.
    struct Refused {
        const char* name;
        std::string caller;
        std::vector<std::string> prefix;
    };
    std::vector<Refused> refused{{"another program", "/usr/bin/gdbus", {}}};
    if (testing::run({"unshare", "--mount", "--propagation", "private", "true"}).status == 0)
        refused.push_back({"the agent in a mount namespace of its own", agent.path(),
                           {"unshare", "--mount", "--propagation", "private"}});
    if (testing::run({"unshare", "--user", "--map-root-user", "true"}).status == 0)
        refused.push_back({"the agent in a user namespace of its own", agent.path(),
                           {"unshare", "--user", "--map-root-user"}});
    for (const auto& c : refused) {
        auto answer = askForWindows(shell, c.caller, {asked.pid(), other.pid()}, c.prefix);
        EXPECT_NE(answer.status, 0) << c.name;
        EXPECT_NE(answer.err.find("org.freedesktop.DBus.Error.AccessDenied"), std::string::npos)
            << c.name << ": " << answer.err;
        EXPECT_EQ(answer.out.find("window"), std::string::npos) << c.name << ": " << answer.out;
    }
}

// On a desktop that is not GNOME, or where the names are not held by the
// gnome-shell program, a client that owns both the shell's and the
// extension's names is never asked, and its title is never reported.
TEST(GnomeShellImpostor, IsNeverAskedNorBelieved) {
    QUORVEL_REQUIRE_SESSION();
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus || ::access("/usr/bin/parec", X_OK) != 0) GTEST_SKIP() << "needs the session bus and parec";
    Child recorder({"parec", "-d", micSource()});
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("aa{sv}"));
    g_variant_builder_add_value(&list, testing::shellWindow(uint32_t(recorder.pid()), "parec", "INJECTED TITLE",
                                                            false, false));
    GVariant* reply = g_variant_ref_sink(g_variant_new("(aa{sv})", &list));
    testing::StandInShell impostor(bus, {"org.gnome.Shell", "org.quorvel.AudioWindows"}, reply);
    g_variant_unref(reply);
    ASSERT_TRUE(impostor.connected());

    // The snapshot that first lists the recorder has looked for its windows:
    // an impostor believed would be asked then, and its title printed.
    for (const char* desktop : {"sway", "GNOME"}) {
        Child watch(withEnvironment({std::string("XDG_CURRENT_DESKTOP=") + desktop, "QUORVEL_AUDIO_DEBUG=1"},
                                    {testing::agentPath(), "-watch", "-EveryMs", "200"}));
        bool seen = false;
        std::string last;
        auto deadline = Clock::now() + 30s;
        while (!seen && Clock::now() < deadline) {
            auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
            if (!line) break;
            last = *line;
            EXPECT_EQ(line->find("INJECTED TITLE"), std::string::npos) << desktop << ": " << *line;
            auto document = nlohmann::json::parse(*line);
            for (const auto& mic : document["mics"])
                if (mic["pid"] == recorder.pid()) seen = true;
        }
        EXPECT_TRUE(seen) << desktop << ": the recorder was not seen; last: " << last;
        std::string traces = watch.takeErr();
        if (std::string(desktop) == "GNOME") {
            EXPECT_NE(traces.find("which is not GNOME Shell"), std::string::npos)
                << "the owner of the names was not checked: " << traces;
        }
        EXPECT_EQ(impostor.calls(), 0) << desktop;
        watch.closeInput();
        EXPECT_EQ(watch.wait(5s), 0) << desktop;
    }
}

}  // namespace
}  // namespace quorvel
