// The browser automation channel against stand-ins for a Chromium-family
// browser: a DevTools endpoint on loopback, and a window with a browser title.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "backend/eventually.h"
#include "platform/browser/browser_automation.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/window_title_tabs.h"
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
    BrowserAutomation automation(std::make_shared<platform::x11::X11Desktop>(std::string()));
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
    BrowserAutomation automation(std::make_shared<platform::x11::X11Desktop>(std::string()));
    for (const std::string id : {"com.microsoft.edgemac", "org.gnome.terminal", "com.apple.safari"}) {
        auto result = automation.execute("tell application id \"" + id + "\" to get title of every tab of every window");
        ASSERT_TRUE(result.has_value()) << id;
        EXPECT_TRUE(result->error) << id;
    }
}

TEST(BrowserSuffix, OnlyTheBrowsersNameComesOff) {
    std::vector<std::string> names{"Chromium Web Browser", "Chromium", "Google Chrome"};
    EXPECT_EQ(withoutBrowserSuffix("Standup - notes - Chromium", names), "Standup - notes");
    EXPECT_EQ(withoutBrowserSuffix("Inbox - Google Chrome", names), "Inbox");
    EXPECT_EQ(withoutBrowserSuffix("Chromium", names), "Chromium");
    EXPECT_EQ(withoutBrowserSuffix("About Chromium", names), "About Chromium");
    EXPECT_EQ(withoutBrowserSuffix("Page - Firefox", names), "Page - Firefox");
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
    BrowserAutomation automation{desktop, std::chrono::seconds(10)};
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

}  // namespace
}  // namespace quorvel::testing
