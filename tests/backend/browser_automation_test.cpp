// The browser automation channel against stand-ins for a Chromium-family
// browser: a DevTools endpoint on loopback, and a window with a browser title.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "base/globals.h"
#include "support/eventually.h"
#include "platform/browser/browser_automation.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/devtools_tabs.h"
#include "platform/browser/window_title_tabs.h"
#include "platform/real/merged_desktop.h"
#include "platform/sway/sway_windows.h"
#include "platform/x11/x11_desktop.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using platform::AutomationResult;
using platform::Descriptor;
using platform::browser::BrowserAutomation;
using platform::browser::withoutBrowserSuffix;

const std::string kChromiumScript = "tell application id \"Chromium\" to get title of every tab of every window";

// The reply's shape: one list of tab titles per window.
std::vector<std::vector<std::string>> windowsOf(const AutomationResult& result) {
    std::vector<std::vector<std::string>> windows;
    if (!result.reply) return windows;
    for (const auto& window : result.reply->items) {
        windows.emplace_back();
        if (!window) continue;
        for (const auto& tab : window->items)
            windows.back().push_back(tab && tab->stringValue ? *tab->stringValue : "(no text)");
    }
    return windows;
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quorvel-automation.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct ScriptCase {
    const char* label;
    std::string script;
};

class ScriptForms : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptForms, OtherTextsDoNotCompile) {
    BrowserAutomation automation(std::make_shared<platform::x11::X11Desktop>(std::string()), browserTable());
    EXPECT_FALSE(automation.execute(GetParam().script).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptForms,
    ::testing::Values(
        ScriptCase{"OtherProperty", "tell application id \"chromium\" to get URL of every tab of every window"},
        ScriptCase{"TrailingLineFeed", kChromiumScript + "\n"},
        ScriptCase{"LeadingBlank", " " + kChromiumScript},
        ScriptCase{"NoQuotes", "tell application id chromium to get title of every tab of every window"},
        ScriptCase{"EmptyId", "tell application id \"\" to get title of every tab of every window"},
        ScriptCase{"OtherVerb", "tell application id \"chromium\" to close every tab of every window"},
        ScriptCase{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScriptAnswers, BrowserThatDoesNotRunOrIsNoBrowserIsAnError) {
    BrowserAutomation automation(std::make_shared<platform::x11::X11Desktop>(std::string()), browserTable());
    for (const std::string id : {"com.microsoft.edgemac", "org.gnome.terminal", "com.apple.safari"}) {
        auto result = automation.execute("tell application id \"" + id + "\" to get title of every tab of every window");
        ASSERT_TRUE(result.has_value()) << id;
        EXPECT_TRUE(result->error) << id;
    }
}

struct SuffixCase {
    const char* label;
    std::string windowTitle;
    std::string tab;
};
void PrintTo(const SuffixCase& c, std::ostream* out) { *out << c.label; }


class BrowserSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(BrowserSuffix, OnlyTheBrowsersPartComesOff) {
    std::vector<std::string> names{"Chromium Web Browser", "Chromium", "Google Chrome"};
    for (auto& known : platform::browser::knownBrowserNames()) names.push_back(known);
    EXPECT_EQ(withoutBrowserSuffix(GetParam().windowTitle, names), GetParam().tab);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, BrowserSuffix,
    ::testing::Values(SuffixCase{"HyphenInTheTabTitle", "Standup - notes - Chromium", "Standup - notes"},
                      SuffixCase{"Chrome", "Inbox - Google Chrome", "Inbox"},
                      SuffixCase{"BrandAlone", "Chromium", "Chromium"},
                      SuffixCase{"BrandWithoutDash", "About Chromium", "About Chromium"},
                      SuffixCase{"OtherBrowser", "Page - Firefox", "Page - Firefox"},
                      SuffixCase{"EdgeZeroWidthSpace", "Mail - Microsoft\u200bEdge", "Mail"},
                      SuffixCase{"EdgeZeroWidthSpaceAndBlank", "Mail - Microsoft\u200b Edge", "Mail"},
                      SuffixCase{"ProfileAfterTheBrand", "Plan - Google Chrome - Work", "Plan"},
                      SuffixCase{"EnDash", "Plan \u2013 Chromium", "Plan"},
                      SuffixCase{"EmDashAndProfile", "Plan \u2014 Chromium \u2014 Anna", "Plan"},
                      SuffixCase{"BrandInsideTheTabTitleToo", "Chromium - release notes - Chromium",
                                 "Chromium - release notes"},
                      SuffixCase{"BrandFollowedByPlainText", "Plan - Chromium rocks", "Plan - Chromium rocks"}),
    [](const auto& info) { return std::string(info.param.label); });

struct PortCase {
    const char* label;
    std::vector<std::string> arguments;
    std::optional<uint16_t> port;
};
void PrintTo(const PortCase& c, std::ostream* out) { *out << c.label; }


class CommandLinePorts : public ::testing::TestWithParam<PortCase> {};

TEST_P(CommandLinePorts, OnlyAFixedValidPortCounts) {
    EXPECT_EQ(platform::browser::commandLineDevToolsPort(GetParam().arguments), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandLinePorts,
    ::testing::Values(PortCase{"Plain", {"chromium", "--remote-debugging-port=9222"}, 9222},
                      PortCase{"Rewritten", {"/usr/lib/chromium/chromium --remote-debugging-port=9333 --x"}, 9333},
                      PortCase{"RewrittenWithPagesAfter",
                               {"/usr/lib/chromium/chromium --remote-debugging-port=9444 file:///a.html"},
                               9444},
                      PortCase{"PortZeroIsAnnouncedInstead", {"chromium", "--remote-debugging-port=0"}, std::nullopt},
                      PortCase{"TooLarge", {"chromium", "--remote-debugging-port=70000"}, std::nullopt},
                      PortCase{"NotANumber", {"chromium", "--remote-debugging-port=92x"}, std::nullopt},
                      PortCase{"Absent", {"chromium", "--remote-debugging-pipe"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DevToolsList, DeeplyNestedAnswersAreRefusedUnparsed) {
    std::string deep = "[" + std::string(100000, '[') + std::string(100000, ']') + "]";
    EXPECT_FALSE(platform::browser::pageTitles(deep).has_value());
    // Brackets inside titles are text, not nesting.
    std::string bracketsInTitle = R"([{"type":"page","title":"[[[[[[[[[[[[{{{{{{{{\"]]]"}])";
    EXPECT_EQ(platform::browser::pageTitles(bracketsInTitle), std::vector<std::string>{"[[[[[[[[[[[[{{{{{{{{\"]]]"});
}

TEST(DevToolsList, ALoneSurrogateCostsOnlyItsOwnCharacter) {
    std::string list = R"([{"type":"page","title":"Cut \ud83d"},{"type":"page","title":"\udc00 low first"},)"
                       R"({"type":"page","title":"Pair \ud83c\udfb5, escaped \\ud800"},)"
                       R"({"type":"page","title":"Two highs \ud800\uD800"},{"type":"page","title":"Fine"}])";
    EXPECT_EQ(platform::browser::pageTitles(list),
              (std::vector<std::string>{"Cut \uFFFD", "\uFFFD low first", "Pair \U0001F3B5, escaped \\ud800",
                                        "Two highs \uFFFD\uFFFD", "Fine"}));
}

struct SwitchCase {
    std::vector<std::string> arguments;
    std::optional<std::string> value;
};

class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, ValueFromPlainOrRewrittenCommandLines) {
    EXPECT_EQ(platform::browser::switchValue(GetParam().arguments, "--user-data-dir="), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, Switches,
    ::testing::Values(SwitchCase{{"chromium", "--no-sandbox", "--user-data-dir=/p/a b"}, "/p/a b"},
                      SwitchCase{{"chromium", "--no-sandbox"}, std::nullopt},
                      SwitchCase{{"--user-data-dir=/not/an/argument"}, std::nullopt},
                      SwitchCase{{"/usr/lib/chromium/chromium --x --user-data-dir=/p/a b --y=1 file:///z"}, "/p/a b"},
                      SwitchCase{{"/usr/lib/chromium/chromium --x --user-data-dir=/p/q"}, "/p/q"},
                      SwitchCase{{"/usr/lib/chromium/chromium --x"}, std::nullopt}));

// A stand-in browser: identified as "chromium" through CHROME_DESKTOP, with
// its DevTools endpoint and, optionally, a window.
class FakeBrowser : public ::testing::Test {
protected:
    void SetUp() override { QUORVEL_REQUIRE_SESSION(); }

    void writeList(const std::string& json) { std::ofstream(profile.path() + "/list.json") << json; }

    std::unique_ptr<Child> startEndpoint(const std::vector<std::string>& extraArguments,
                                         const std::vector<std::string>& environment, uint16_t& port) {
        std::vector<std::string> argv{QUORVEL_FAKE_DEVTOOLS, "--list=" + profile.path() + "/list.json"};
        argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
        auto child = std::make_unique<Child>(argv, environment);
        auto line = child->readLine(std::chrono::seconds(10));
        port = 0;
        if (line && line->rfind("port ", 0) == 0) port = uint16_t(std::stoi(line->substr(5)));
        return child;
    }

    TempDir profile;
    std::shared_ptr<platform::x11::X11Desktop> desktop = std::make_shared<platform::x11::X11Desktop>();
    // Generous: the machine running the tests may be busy.
    BrowserAutomation automation{desktop, browserTable(), std::chrono::seconds(10)};
};

TEST_F(FakeBrowser, EveryPageTabFromTheDevToolsEndpoint) {
    // Titles come HTML-escaped, as Chromium's endpoint sends them.
    writeList(R"([{"type":"page","title":"Say &quot;hi&quot; \\ now"},{"type":"service_worker","title":"worker"},)"
              R"({"type":"page","title":""},{"type":"page","title":"Ünïcode ✓ &amp;lt;b&amp;gt; &#39;x&#39; &lt;&gt;"},)"
              R"({"type":"iframe","title":"frame"},{"type":"browser_ui","title":"Omnibox Popup"}])");
    uint16_t port = 0;
    auto browser = startEndpoint({"--user-data-dir=" + profile.path()}, {"CHROME_DESKTOP=chromium.desktop"}, port);
    ASSERT_NE(port, 0);
    auto result = automation.execute(kChromiumScript);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->error);
    using Windows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(windowsOf(*result), (Windows{{"Say \"hi\" \\ now", "", "Ünïcode ✓ &lt;b&gt; 'x' <>"}}));
}

TEST_F(FakeBrowser, DefaultProfileUnderTheBrowsersConfigDirectory) {
    writeList(R"([{"type":"page","title":"default profile"}])");
    std::filesystem::create_directories(profile.path() + "/chromium");
    uint16_t port = 0;
    auto browser = startEndpoint({"--announce-in=" + profile.path() + "/chromium"},
                                 {"CHROME_DESKTOP=chromium.desktop", "XDG_CONFIG_HOME=" + profile.path()}, port);
    ASSERT_NE(port, 0);
    auto result = automation.execute(kChromiumScript);
    ASSERT_TRUE(result.has_value());
    using Windows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(windowsOf(*result), (Windows{{"default profile"}}));
}

// The announced port is another program's (or nobody's): its answer must not
// be taken for the browser's tabs; the window titles answer instead.
TEST_F(FakeBrowser, PortOfAnotherProcessIsNotTrusted) {
    writeList(R"([{"type":"page","title":"not the browser's"}])");
    TempDir otherProfile;
    uint16_t browserPort = 0, otherPort = 0;
    auto browser = startEndpoint({"--user-data-dir=" + profile.path()}, {"CHROME_DESKTOP=chromium.desktop"}, browserPort);
    auto other = startEndpoint({"--user-data-dir=" + otherProfile.path()}, {"CHROME_DESKTOP=other.desktop"}, otherPort);
    ASSERT_NE(browserPort, 0);
    ASSERT_NE(otherPort, 0);
    for (uint16_t announced : {otherPort, uint16_t(1)}) {
        std::ofstream(profile.path() + "/DevToolsActivePort") << announced << "\n/devtools/browser/x\n";
        auto result = automation.execute(kChromiumScript);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->error);
        EXPECT_TRUE(windowsOf(*result).empty()) << announced;
    }
}

TEST_F(FakeBrowser, WithoutEndpointEachWindowTitleIsItsActiveTab) {
    Child window({QUORVEL_RECORDER_WINDOW, "--no-record", "--title=Say \"hi\" - notes - Chromium"},
                 {"CHROME_DESKTOP=chromium.desktop"});
    ASSERT_EQ(window.readLine(std::chrono::seconds(10)), "window");
    std::optional<AutomationResult> result;
    using Windows = std::vector<std::vector<std::string>>;
    EXPECT_TRUE(eventually([&] {
        result = automation.execute(kChromiumScript);
        return result && !result->error && windowsOf(*result) == Windows{{"Say \"hi\" - notes"}};
    }));
}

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

// Started with a fixed --remote-debugging-port, the browser writes no
// DevToolsActivePort: the port on its command line is its endpoint.
TEST_F(FakeBrowser, PortFromTheCommandLineWithoutAnnouncement) {
    writeList(R"([{"type":"page","title":"fixed port"}])");
    uint16_t fixed = freePort();
    ASSERT_NE(fixed, 0);
    uint16_t port = 0;
    auto browser = startEndpoint({"--user-data-dir=" + profile.path(), "--remote-debugging-port=" + std::to_string(fixed)},
                                 {"CHROME_DESKTOP=chromium.desktop"}, port);
    ASSERT_EQ(port, fixed);
    EXPECT_FALSE(std::filesystem::exists(profile.path() + "/DevToolsActivePort"));
    auto result = automation.execute(kChromiumScript);
    ASSERT_TRUE(result.has_value());
    using Windows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(windowsOf(*result), (Windows{{"fixed port"}}));
}

// Two instances with their own profiles: each answers for itself only.
TEST_F(FakeBrowser, TabsOfTheAskedInstanceOnly) {
    TempDir otherProfile;
    writeList(R"([{"type":"page","title":"first instance"}])");
    std::ofstream(otherProfile.path() + "/list.json") << R"([{"type":"page","title":"second instance"}])";
    uint16_t firstPort = 0;
    auto first = startEndpoint({"--user-data-dir=" + profile.path()}, {"CHROME_DESKTOP=chromium.desktop"}, firstPort);
    Child second({QUORVEL_FAKE_DEVTOOLS, "--list=" + otherProfile.path() + "/list.json",
                  "--user-data-dir=" + otherProfile.path()},
                 {"CHROME_DESKTOP=chromium.desktop"});
    auto line = second.readLine(std::chrono::seconds(10));
    ASSERT_TRUE(line && line->rfind("port ", 0) == 0);
    ASSERT_NE(firstPort, 0);
    using Windows = std::vector<std::vector<std::string>>;
    for (auto [pid, title] : {std::pair{first->pid(), "first instance"}, std::pair{second.pid(), "second instance"}}) {
        auto result = automation.executeFor(kChromiumScript, pid);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->error);
        EXPECT_EQ(windowsOf(*result), (Windows{{title}})) << title;
    }
}

// A browser whose endpoint accepts but never answers costs one bounded wait,
// then is left alone (window titles answer) instead of stalling every tick.
TEST_F(FakeBrowser, HungEndpointIsAskedOnceThenLeftAlone) {
    writeList(R"([{"type":"page","title":"never sent"}])");
    BrowserAutomation impatient{desktop, browserTable(), std::chrono::milliseconds(200), std::chrono::minutes(5)};
    uint16_t port = 0;
    auto browser = startEndpoint({"--user-data-dir=" + profile.path(), "--hang"}, {"CHROME_DESKTOP=chromium.desktop"}, port);
    ASSERT_NE(port, 0);
    for (int tick = 0; tick < 3; ++tick) {
        auto result = impatient.execute(kChromiumScript);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->error);
        EXPECT_TRUE(windowsOf(*result).empty());
    }
    EXPECT_EQ(browser->readLine(std::chrono::seconds(5)), "request");
    EXPECT_EQ(browser->readLine(std::chrono::milliseconds(0)), std::nullopt);
}

// An answer of tens of megabytes is cut off, not parsed every tick.
TEST_F(FakeBrowser, HugeAnswerFallsBackToWindowTitles) {
    std::string list = "[";
    std::string entry = R"({"type":"page","title":")" + std::string(1000, 'x') + R"("},)";
    while (list.size() < (24u << 20)) list += entry;
    list += R"({"type":"page","title":"last"}])";
    writeList(list);
    uint16_t port = 0;
    auto browser = startEndpoint({"--user-data-dir=" + profile.path()}, {"CHROME_DESKTOP=chromium.desktop"}, port);
    ASSERT_NE(port, 0);
    auto result = automation.execute(kChromiumScript);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->error);
    EXPECT_TRUE(windowsOf(*result).empty());
}

// Two hung browsers share one wait: the second is not asked in the same
// window, and answers by its window titles instead.
TEST_F(FakeBrowser, HungBrowsersShareOneWait) {
    TempDir otherProfile;
    writeList(R"([{"type":"page","title":"never sent"}])");
    std::ofstream(otherProfile.path() + "/list.json") << R"([{"type":"page","title":"never sent either"}])";
    BrowserAutomation impatient{desktop, browserTable(), std::chrono::milliseconds(200), std::chrono::minutes(5), std::chrono::minutes(5)};
    uint16_t port = 0;
    auto first = startEndpoint({"--user-data-dir=" + profile.path(), "--hang"}, {"CHROME_DESKTOP=chromium.desktop"}, port);
    ASSERT_NE(port, 0);
    Child second({QUORVEL_FAKE_DEVTOOLS, "--list=" + otherProfile.path() + "/list.json",
                  "--user-data-dir=" + otherProfile.path(), "--hang"},
                 {"CHROME_DESKTOP=chromium.desktop"});
    auto line = second.readLine(std::chrono::seconds(10));
    ASSERT_TRUE(line && line->rfind("port ", 0) == 0);
    for (int pid : {first->pid(), second.pid()}) {
        auto result = impatient.executeFor(kChromiumScript, pid);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->error);
    }
    EXPECT_EQ(first->readLine(std::chrono::seconds(5)), "request");
    EXPECT_EQ(second.readLine(std::chrono::milliseconds(0)), std::nullopt);
}

// A compositor and a browser that both accept and never answer, each with a
// limit of its own of 2 s: with one deadline handed to both, asking both ends
// by that deadline instead of after the sum of their limits.
TEST_F(FakeBrowser, HungCompositorAndBrowserShareOneDeadline) {
    using Clock = std::chrono::steady_clock;
    std::string path = profile.path() + "/hung-sway.sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    writeList(R"([{"type":"page","title":"never sent"}])");
    uint16_t port = 0;
    auto browser = startEndpoint({"--user-data-dir=" + profile.path(), "--hang"}, {"CHROME_DESKTOP=chromium.desktop"}, port);
    ASSERT_NE(port, 0);

    constexpr auto kOwnLimit = std::chrono::seconds(2);
    constexpr auto kShared = std::chrono::milliseconds(500);
    auto merged = std::make_shared<platform::MergedDesktop>(
        desktop, std::vector<std::shared_ptr<platform::NativeWindowSource>>{
                     std::make_shared<platform::sway::SwayWindows>(path, kOwnLimit, std::chrono::minutes(5))});
    BrowserAutomation patient{merged, browserTable(), kOwnLimit, std::chrono::minutes(5), std::chrono::minutes(5)};

    auto start = Clock::now();
    merged->limitPeersUntil(start + kShared);
    patient.limitPeersUntil(start + kShared);
    // The browser first: it takes the whole shared time, the compositor gets none.
    auto result = patient.executeFor(kChromiumScript, browser->pid());
    auto windows = merged->onScreenWindows();
    auto took = Clock::now() - start;
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->error);
    EXPECT_EQ(browser->readLine(std::chrono::seconds(5)), "request");
    // Without the shared deadline this takes 4 s; the bound leaves room for a busy machine.
    EXPECT_LT(took, kOwnLimit) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    std::printf("both hung peers cost %lld ms together\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    ::close(listener);
}

}  // namespace
}  // namespace quorvel::testing
