// Debian's Chromium under the session's Xvfb, recording from the virtual
// microphone on a local page: the automation channel reports its tabs, from
// the DevTools endpoint with remote debugging and from the window title
// without it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/globals.h"
#include "support/eventually.h"
#include "platform/browser/browser_automation.h"
#include "platform/x11/x11_desktop.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

const std::string kFirstTitle = "Standup \"notes\" — Grüße <&>";
const std::string kSecondTitle = "Second ‘tab’";

std::string chromiumPath() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0) return path;
    return "";
}

std::string htmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    return escaped;
}

// Every process whose command line names `marker`, by pid.
std::vector<pid_t> processesNaming(const std::string& marker) {
    std::vector<pid_t> pids;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    while (dirent* entry = proc ? readdir(proc.get()) : nullptr) {
        pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (line.find(marker) != std::string::npos) pids.push_back(pid);
    }
    return pids;
}

// One Chromium with a fresh profile, ended (with every helper it started) on destruction.
class Chromium {
public:
    Chromium(const std::string& folder, const std::vector<std::string>& pages, bool remoteDebugging)
        : profile_(folder + "/profile") {
        std::string command = "exec " + chromiumPath() +
                              " --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                              " --disable-component-update --disable-sync --use-fake-ui-for-media-stream"
                              " --user-data-dir=" + profile_;
        if (remoteDebugging) command += " --remote-debugging-port=0";
        for (const auto& page : pages) command += " file://" + page;
        command += " >" + folder + "/chromium.log 2>&1 </dev/null";
        child_ = std::make_unique<Child>(std::vector<std::string>{"/bin/sh", "-c", command});
    }
    ~Chromium() {
        ::kill(child_->pid(), SIGTERM);
        if (!child_->wait(10s)) child_->kill();
        eventually([&] {
            auto left = processesNaming(profile_);
            for (pid_t pid : left) ::kill(pid, SIGKILL);
            return left.empty();
        });
    }
    int pid() const { return child_->pid(); }
    const std::string& profile() const { return profile_; }

private:
    std::string profile_;
    std::unique_ptr<Child> child_;
};

class ChromiumTabs : public ::testing::Test {
protected:
    void SetUp() override {
        if (chromiumPath().empty()) {
            if (std::getenv("QUORVEL_REQUIRE_SESSION")) FAIL() << "chromium is not installed";
            GTEST_SKIP() << "chromium is not installed";
        }
        QUORVEL_REQUIRE_SESSION();
        char pattern[] = "/tmp/quorvel-chromium.XXXXXX";
        folder = mkdtemp(pattern);
        first = writePage("first.html", kFirstTitle);
        second = writePage("second.html", kSecondTitle);
    }
    void TearDown() override {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    std::string writePage(const std::string& name, const std::string& title) {
        std::string path = folder + "/" + name;
        std::ofstream(path) << "<!doctype html><html><head><meta charset=\"utf-8\"><title>" << htmlEscaped(title)
                            << "</title></head><body><script>"
                               "navigator.mediaDevices.getUserMedia({audio: true}).then(function () {"
                               " document.body.append('recording'); });"
                               "</script></body></html>";
        return path;
    }

    // The tab titles the channel answers for the browser, flattened.
    std::optional<std::vector<std::string>> tabs(const Chromium& browser) {
        auto application = desktop->runningApplication(browser.pid());
        std::string id = application && application->bundleIdentifier ? *application->bundleIdentifier : "chromium";
        auto result = automation.execute("tell application id \"" + id + "\" to get title of every tab of every window");
        if (!result || result->error || !result->reply) return std::nullopt;
        std::vector<std::string> titles;
        for (const auto& window : result->reply->items)
            if (window)
                for (const auto& tab : window->items)
                    if (tab && tab->stringValue) titles.push_back(*tab->stringValue);
        return titles;
    }

    std::string folder, first, second;
    std::shared_ptr<platform::x11::X11Desktop> desktop = std::make_shared<platform::x11::X11Desktop>();
    platform::browser::BrowserAutomation automation{desktop, browserTable(), std::chrono::seconds(10)};
};

TEST_F(ChromiumTabs, EveryTabFromTheDevToolsEndpoint) {
    Chromium browser(folder, {first, second}, true);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(browser.profile() + "/DevToolsActivePort"); }, 60s))
        << "chromium did not start its DevTools endpoint";
    std::optional<std::vector<std::string>> titles;
    EXPECT_TRUE(eventually(
        [&] {
            titles = tabs(browser);
            if (!titles) return false;
            std::vector<std::string> sorted = *titles;
            std::sort(sorted.begin(), sorted.end());
            std::vector<std::string> expected{kFirstTitle, kSecondTitle};
            std::sort(expected.begin(), expected.end());
            return sorted == expected;
        },
        60s))
        << (titles ? ::testing::PrintToString(*titles) : "(no answer)");
}

TEST_F(ChromiumTabs, ActiveTabFromTheWindowTitleWithoutRemoteDebugging) {
    Chromium browser(folder, {first}, false);
    std::optional<std::vector<std::string>> titles;
    EXPECT_TRUE(eventually(
        [&] {
            titles = tabs(browser);
            return titles && *titles == std::vector<std::string>{kFirstTitle};
        },
        60s))
        << (titles ? ::testing::PrintToString(*titles) : "(no answer)");
    EXPECT_FALSE(std::filesystem::exists(browser.profile() + "/DevToolsActivePort"));
}

}  // namespace
}  // namespace quorvel::testing
