// "-watch" with real browsers as users start them, in the private session:
// tabs come from the recording browser instance only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/process_runner.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using Clock = std::chrono::steady_clock;

// A port nobody listens on right now.
uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/quorvel-browsers-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TempFolder() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A page with a known title; `record` makes it record from the microphone.
std::string writePage(const std::string& folder, const std::string& name, const std::string& title, bool record) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << "<!doctype html><html><head><meta charset=\"utf-8\"><title>" << title
                        << "</title></head><body>"
                        << (record ? "<script>navigator.mediaDevices.getUserMedia({audio:true})"
                                     ".then(s=>{window.s=s;});</script>"
                                   : "")
                        << "</body></html>";
    return "file://" + path;
}

std::unique_ptr<Child> startWatch() {
    return std::make_unique<Child>(std::vector<std::string>{testing::agentPath(), "-watch", "-EveryMs", "250"});
}

// Reads watch lines until one satisfies `wanted`.
std::optional<nlohmann::json> lineWhere(Child& watch, const std::function<bool(const nlohmann::json&)>& wanted,
                                        std::chrono::milliseconds within) {
    auto deadline = Clock::now() + within;
    while (Clock::now() < deadline) {
        auto line = watch.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) return std::nullopt;
        nlohmann::json document = nlohmann::json::parse(*line, nullptr, false);
        EXPECT_FALSE(document.is_discarded()) << *line;
        if (!document.is_discarded() && wanted(document)) return document;
    }
    return std::nullopt;
}

std::set<std::string> tabTitlesOf(const nlohmann::json& document) {
    std::set<std::string> titles;
    for (const auto& entry : document["windows"])
        if (entry["cls"] == "tab") titles.insert(entry["title"].get<std::string>());
    return titles;
}

bool holdsAll(const std::set<std::string>& titles, const std::vector<std::string>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const auto& title) { return titles.count(title) > 0; });
}

// One Chromium instance with its own profile and a fixed DevTools port,
// ended with every helper it started.
class ChromiumInstance {
public:
    ChromiumInstance(const std::string& folder, uint16_t port, const std::vector<std::string>& pages)
        : profile_(folder + "/profile") {
        std::string command = "exec chromium --no-sandbox --disable-gpu --no-first-run --no-default-browser-check"
                              " --disable-background-networking --disable-component-update --disable-sync"
                              " --password-store=basic --use-fake-ui-for-media-stream --user-data-dir=" +
                              profile_ + " --remote-debugging-port=" + std::to_string(port);
        for (const auto& page : pages) command += " " + page;
        command += " >" + folder + "/chromium.log 2>&1 </dev/null";
        child_ = std::make_unique<Child>(std::vector<std::string>{"/bin/sh", "-c", command});
    }
    ~ChromiumInstance() {
        ::kill(child_->pid(), SIGTERM);
        if (!child_->wait(10s)) child_->kill();
        // Helpers that outlive the browser carry its profile on their command line.
        for (int round = 0; round < 100 && killStragglers() > 0; ++round) child_->wait(100ms);
    }
    int pid() const { return child_->pid(); }

private:
    int killStragglers() {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream file(entry.path() / "cmdline", std::ios::binary);
            std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (line.find("--user-data-dir=" + profile_) == std::string::npos) continue;
            ::kill(std::stoi(name), SIGKILL);
            ++found;
        }
        return found;
    }

    std::string profile_;
    std::unique_ptr<Child> child_;
};

class ChromiumLaunches : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        if (std::system("command -v chromium >/dev/null 2>&1") != 0) {
            if (std::getenv("QUORVEL_REQUIRE_SESSION")) FAIL() << "chromium is not installed";
            GTEST_SKIP() << "chromium is not installed";
        }
        ASSERT_FALSE(folder.path().empty());
        std::filesystem::create_directories(folder.path() + "/a");
        std::filesystem::create_directories(folder.path() + "/b");
    }
    TempFolder folder;
};

// Started with --remote-debugging-port=N (no DevToolsActivePort), every tab
// of the recording instance is reported, background tabs too; a second
// instance that does not record contributes nothing.
TEST_F(ChromiumLaunches, EveryTabOfTheRecordingInstanceOnly) {
    std::string a = folder.path() + "/a", b = folder.path() + "/b";
    uint16_t portA = freePort(), portB = freePort();
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    ASSERT_NE(portA, portB);
    ChromiumInstance recording(a, portA,
                               {writePage(a, "call.html", "Alpha call", true),
                                writePage(a, "notes.html", "Alpha notes", false)});
    ChromiumInstance idle(b, portB, {writePage(b, "other.html", "Bravo notes", false)});

    auto watch = startWatch();
    auto seen = lineWhere(
        *watch, [](const auto& d) { return holdsAll(tabTitlesOf(d), {"Alpha call", "Alpha notes"}); }, 90s);
    ASSERT_TRUE(seen) << "the recording instance's tabs never showed";
    EXPECT_EQ(tabTitlesOf(*seen).count("Bravo notes"), 0u) << seen->dump();
    for (const auto& entry : (*seen)["windows"]) {
        if (entry["cls"] != "tab") continue;
        EXPECT_EQ(entry["root"], recording.pid()) << seen->dump();
    }
    EXPECT_FALSE(std::filesystem::exists(a + "/profile/DevToolsActivePort"));
    watch->closeInput();
    EXPECT_EQ(watch->wait(5s), 0);
}

// Debian's Firefox ESR with a fresh profile: the microphone without a prompt,
// no first-run pages, pop-up windows allowed (the recording page opens a
// second window).
class FirefoxInstance {
public:
    // `extraPrefs`: more user.js lines. `remote`: the instance accepts
    // "-new-tab" from a second command, as a user's browser does.
    FirefoxInstance(const std::string& folder, const std::vector<std::string>& pages, const std::string& extraPrefs = "",
                    bool remote = false)
        : profile_(folder + "/profile") {
        std::filesystem::create_directories(profile_);
        std::ofstream(profile_ + "/user.js") << extraPrefs
            << "user_pref(\"media.navigator.permission.disabled\", true);\n"
               "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
               "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
               "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
               "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
               "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
               "user_pref(\"dom.disable_open_during_load\", false);\n"
               "user_pref(\"app.update.auto\", false);\n";
        std::string command = std::string("exec firefox-esr ") + (remote ? "" : "--no-remote ") + "-profile " + profile_;
        for (const auto& page : pages) command += " " + page;
        command += " >" + folder + "/firefox.log 2>&1 </dev/null";
        child_ = std::make_unique<Child>(std::vector<std::string>{"/bin/sh", "-c", command});
    }
    ~FirefoxInstance() {
        ::kill(child_->pid(), SIGTERM);
        if (!child_->wait(20s)) child_->kill();
    }
    int pid() const { return child_->pid(); }
    // Hands `page` to the running instance as a new tab, as a link opened
    // from another application is; true once the command was delivered.
    bool openTab(const std::string& page) {
        Child command({"/bin/sh", "-c", "exec firefox-esr -profile " + profile_ + " -new-tab " + page + " </dev/null"});
        return command.wait(30s) == 0;
    }

private:
    std::string profile_;
    std::unique_ptr<Child> child_;
};

class FirefoxTabs : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_SESSION();
        if (std::system("command -v firefox-esr >/dev/null 2>&1") != 0) {
            if (std::getenv("QUORVEL_REQUIRE_SESSION")) FAIL() << "firefox-esr is not installed";
            GTEST_SKIP() << "firefox-esr is not installed";
        }
        ASSERT_FALSE(folder.path().empty());
    }
    TempFolder folder;
};

// Every tab of every window of the recording Firefox: the background tab
// from the session store, the second window's too.
TEST_F(FirefoxTabs, EveryTabOfEveryWindow) {
    std::string f = folder.path();
    writePage(f, "other.html", "Fox \u201cother\u201d window", false);
    std::string call = writePage(f, "call.html", "Fox call", true);
    // The recording page opens a second window once it records.
    std::ofstream(f + "/call.html", std::ios::app)
        << "<script>window.open('other.html', '_blank', 'popup,width=400,height=300');</script>";
    FirefoxInstance firefox(f, {call, writePage(f, "notes.html", "Fox notes \u00e9", false)});

    auto watch = startWatch();
    std::vector<std::string> expected{"Fox call", "Fox notes \u00e9", "Fox \u201cother\u201d window"};
    std::optional<nlohmann::json> last;
    auto seen = lineWhere(
        *watch,
        [&](const auto& d) {
            last = d;
            return holdsAll(tabTitlesOf(d), expected);
        },
        90s);
    ASSERT_TRUE(seen) << "not every tab showed; last: " << (last ? last->dump() : "(none)");
    for (const auto& entry : (*seen)["windows"]) {
        EXPECT_EQ(entry["cls"], "tab") << seen->dump();
        EXPECT_EQ(entry["root"], firefox.pid()) << seen->dump();
        EXPECT_EQ(entry["name"], "firefox-esr") << seen->dump();
    }
    watch->closeInput();
    EXPECT_EQ(watch->wait(5s), 0);
}

// A background tab that starts recording right now is reported at once:
// the session store (written here only every 10 minutes) does not know it
// yet and the window title shows another tab, but Firefox names its
// microphone stream after the tab.
TEST_F(FirefoxTabs, ABackgroundTabThatJustStartedRecording) {
    std::string f = folder.path();
    FirefoxInstance firefox(f, {writePage(f, "notes.html", "Fox notes", false)},
                            "user_pref(\"browser.sessionstore.interval\", 600000);\n"
                            "user_pref(\"browser.tabs.loadDivertedInBackground\", true);\n",
                            true);
    auto watch = startWatch();
    // Firefox is up (and takes a second command) once it stored its first session.
    ASSERT_TRUE(testing::eventually(
        [&] { return std::filesystem::exists(f + "/profile/sessionstore-backups/recovery.jsonlz4"); }, 60s))
        << "Firefox did not start";
    ASSERT_TRUE(firefox.openTab(writePage(f, "call.html", "Fox \u201cstandup\u201d call", true)));

    std::optional<nlohmann::json> last;
    auto seen = lineWhere(
        *watch,
        [&](const auto& d) {
            last = d;
            return !d["mics"].empty();
        },
        60s);
    ASSERT_TRUE(seen) << "Firefox never recorded; last: " << (last ? last->dump() : "(none)");
    // The first snapshot with Firefox recording already names the tab, once.
    std::vector<std::string> tabs;
    for (const auto& entry : (*seen)["windows"]) {
        EXPECT_EQ(entry["cls"], "tab") << seen->dump();
        EXPECT_EQ(entry["root"], firefox.pid()) << seen->dump();
        tabs.push_back(entry["title"]);
    }
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Fox \u201cstandup\u201d call"), 1) << seen->dump();
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), "Fox notes"), 1) << seen->dump();
    watch->closeInput();
    EXPECT_EQ(watch->wait(5s), 0);
}

}  // namespace
}  // namespace quorvel
