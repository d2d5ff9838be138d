#include <gtest/gtest.h>

#include "activity/tab_titles.h"
#include "fakes/fake_automation.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_platform.h"

namespace quorvel {
namespace {

using testing::FakeAutomation;
using testing::FakeDesktop;
using testing::leaf;
using testing::listOf;
using testing::windowsOfTabs;

class TabTitles : public ::testing::Test {
protected:
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>();
    testing::ScopedPlatform installed{{.desktop = desktop, .automation = automation}};

    void answer(const std::string& script, platform::Descriptor reply, bool error = false) {
        automation->answers[script] = platform::AutomationResult{std::move(reply), error};
    }
};

struct ScriptCase {
    const char* what;
    std::string argument;
    std::optional<std::string> reportedIdentifier;  // a running app's own spelling
    std::string script;
};

class TabTitleScript : public TabTitles, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(TabTitleScript, SendsExactlyThisScript) {
    const auto& c = GetParam();
    if (c.reportedIdentifier)
        desktop->applications.push_back(FakeDesktop::app(77, c.reportedIdentifier, std::nullopt));
    answer(c.script, windowsOfTabs({{"One"}}));
    EXPECT_EQ(tabTitles(c.argument), std::vector<std::string>{"One"});
    EXPECT_EQ(automation->scripts, std::vector<std::string>{c.script});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabTitleScript,
    ::testing::Values(
        ScriptCase{"safariAsksForName", "com.apple.safari", std::nullopt,
                   "tell application id \"com.apple.safari\" to get name of every tab of every window"},
        ScriptCase{"chromiumAsksForTitle", "com.google.chrome", std::nullopt,
                   "tell application id \"com.google.chrome\" to get title of every tab of every window"},
        ScriptCase{"firefoxAsksForTitle", "org.mozilla.firefox", std::nullopt,
                   "tell application id \"org.mozilla.firefox\" to get title of every tab of every window"},
        ScriptCase{"linuxChromiumId", "org.chromium.chromium", std::nullopt,
                   "tell application id \"org.chromium.chromium\" to get title of every tab of every window"},
        ScriptCase{"reportedCaseGoesIntoTheScript", "com.google.chrome", "com.google.Chrome",
                   "tell application id \"com.google.Chrome\" to get title of every tab of every window"},
        ScriptCase{"reportedSafariCase", "com.apple.safari", "com.apple.Safari",
                   "tell application id \"com.apple.Safari\" to get name of every tab of every window"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(TabTitles, RunningAppWithoutIdentifierLeavesTheArgument) {
    // A registry that matches case-insensitively but reports no identifier.
    struct NoIdDesktop : FakeDesktop {
        std::vector<platform::RunningApplication> runningApplications(const std::string&) override {
            return {FakeDesktop::app(5, std::nullopt, std::nullopt)};
        }
    };
    auto noId = std::make_shared<NoIdDesktop>();
    testing::ScopedPlatform replaced{{.desktop = noId, .automation = automation}};
    tabTitles("com.brave.browser");
    EXPECT_EQ(automation->scripts,
              std::vector<std::string>{"tell application id \"com.brave.browser\" to get title of every tab of every window"});
}

TEST_F(TabTitles, NotABrowserAsksNothing) {
    for (std::string id : {"org.gnome.terminal", "COM.GOOGLE.CHROME", "Org.Mozilla.Firefox", "Com.Apple.Safari", ""})
        EXPECT_TRUE(tabTitles(id).empty()) << id;
    EXPECT_TRUE(automation->scripts.empty());
    EXPECT_TRUE(desktop->bundleQueries.empty());
}

TEST_F(TabTitles, FailuresGiveTheEmptyList) {
    const std::string script = "tell application id \"chromium\" to get title of every tab of every window";
    EXPECT_TRUE(tabTitles("chromium").empty());  // does not compile
    answer(script, windowsOfTabs({{"A"}}), true);
    EXPECT_TRUE(tabTitles("chromium").empty());  // a reply and an error
    automation->answers[script] = platform::AutomationResult{std::nullopt, false};
    EXPECT_TRUE(tabTitles("chromium").empty());  // no reply
}

struct WalkCase {
    const char* what;
    platform::Descriptor reply;
    std::vector<std::string> titles;
};

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, FlattensDepthFirst) {
    std::vector<std::string> titles;
    walk(GetParam().reply, titles);
    EXPECT_EQ(titles, GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Walk,
    ::testing::Values(
        WalkCase{"twoWindows", windowsOfTabs({{"a", "b"}, {"c"}}), {"a", "b", "c"}},
        WalkCase{"emptyWindowAndEmptyTitle", windowsOfTabs({{}, {"", "x"}, {"x"}}), {"x", "x"}},
        WalkCase{"missingItemsSkipped", listOf({std::nullopt, leaf("t"), leaf(std::nullopt)}), {"t"}},
        WalkCase{"deeperNesting", listOf({listOf({listOf({leaf("deep")}), leaf("flat")}), leaf("top")}),
                 {"deep", "flat", "top"}},
        WalkCase{"bareLeaf", leaf("only"), {"only"}},
        WalkCase{"emptyList", listOf({}), {}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quorvel
