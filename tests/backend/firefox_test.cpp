// Firefox-family tabs: the session store's format, the profile of a running
// browser, window titles, and the automation channel against a stand-in
// browser process with a real profile folder.
#include <gtest/gtest.h>
#include <lz4.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "base/globals.h"
#include "support/eventually.h"
#include "platform/browser/browser_automation.h"
#include "platform/browser/firefox_profile.h"
#include "platform/browser/firefox_session.h"
#include "platform/browser/firefox_tabs.h"
#include "platform/browser/mozlz4.h"
#include "platform/linux/proc_files.h"
#include "platform/x11/x11_desktop.h"
#include "support/process_runner.h"

namespace quorvel::testing {
namespace {

using platform::browser::LiveWindow;
using platform::browser::SessionWindow;
using Windows = std::vector<std::vector<std::string>>;

// What Firefox writes: magic, little-endian size, one LZ4 block.
std::string mozLz4(const std::string& plain) {
    std::string block(size_t(LZ4_compressBound(int(plain.size()))), '\0');
    int size = LZ4_compress_default(plain.data(), block.data(), int(plain.size()), int(block.size()));
    block.resize(size_t(size));
    std::string file("mozLz40\0", 8);
    for (int i = 0; i < 4; ++i) file.push_back(char((plain.size() >> (8 * i)) & 0xff));
    return file + block;
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quorvel-firefox.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(MozLz4, DecodesWhatFirefoxWrites) {
    std::string plain = R"({"windows":[]})" + std::string(5000, ' ');
    EXPECT_EQ(platform::browser::decodeMozLz4(mozLz4(plain), 1u << 20), plain);
}

// A store rewritten again and again is decoded into one buffer: each version
// comes out whole and alone (nothing of a longer one before it), a damaged
// one in between is refused, and the room of the largest stays.
TEST(MozLz4, OneBufferServesEveryRewrite) {
    const std::string large = R"({"windows":[{"tabs":[]}]})" + std::string(200000, ' ');
    const std::string small = R"({"windows":[]})";
    std::string buffer;
    ASSERT_TRUE(platform::browser::decodeMozLz4Into(mozLz4(large), 1u << 20, buffer));
    EXPECT_EQ(buffer, large);
    const char* room = buffer.data();
    ASSERT_TRUE(platform::browser::decodeMozLz4Into(mozLz4(small), 1u << 20, buffer));
    EXPECT_EQ(buffer, small);
    std::string damaged = mozLz4(large);
    damaged.resize(damaged.size() - 3);
    EXPECT_FALSE(platform::browser::decodeMozLz4Into(damaged, 1u << 20, buffer));
    ASSERT_TRUE(platform::browser::decodeMozLz4Into(mozLz4(large), 1u << 20, buffer));
    EXPECT_EQ(buffer, large);
    EXPECT_EQ(buffer.data(), room) << "a later version was decoded into a new buffer";
}

struct DamageCase {
    const char* label;
    std::function<std::string(std::string)> damage;
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.label; }


class MozLz4Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(MozLz4Damage, IsRefused) {
    std::string file = GetParam().damage(mozLz4(std::string(3000, 'a') + "tail"));
    EXPECT_EQ(platform::browser::decodeMozLz4(file, 1u << 20), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MozLz4Damage,
    ::testing::Values(DamageCase{"OtherMagic", [](std::string f) { return f.replace(0, 3, "xyz"); }},
                      DamageCase{"HeaderOnly", [](std::string f) { return f.substr(0, 12); }},
                      DamageCase{"TruncatedBlock", [](std::string f) { return f.substr(0, f.size() - 3); }},
                      DamageCase{"SizeTooSmall", [](std::string f) { return f.replace(8, 1, "\x01"); }},
                      DamageCase{"SizeAboveTheLimit", [](std::string f) { return f.replace(8, 4, "\xff\xff\xff\x7f"); }}),
    [](const auto& info) { return std::string(info.param.label); });

// The header's size alone never sizes the buffer: short files that claim far
// more than they hold are refused before anything that large is touched.
TEST(MozLz4, AShortFileClaimingAHugeSizeIsRefusedCheaply) {
    auto claiming = [](uint32_t size) {
        std::string header("mozLz40\0", 8);
        for (int i = 0; i < 4; ++i) header.push_back(char((size >> (8 * i)) & 0xff));
        return header;
    };
    // One literal, then a match that repeats it ~67 MB long, then the closing literals.
    std::string bomb = "\x1F" "a" + std::string("\x01\x00", 2) + std::string(263000, '\xff') +
                       std::string(1, '\0') + "\x50" "aaaaa";
    const std::string files[] = {claiming(256u << 20), claiming(256u << 20) + mozLz4("tail").substr(12),
                                 claiming(16) + bomb};
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const auto& file : files) EXPECT_EQ(platform::browser::decodeMozLz4(file, 1u << 30), std::nullopt);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 << 10);  // kilobytes
}

TEST(SessionStore, EveryVisibleTabWindowByWindow) {
    auto windows = platform::browser::sessionWindows(R"({"windows":[
        {"tabs":[{"entries":[{"title":"Old"},{"title":"Standup \"notes\""}],"index":2},
                 {"entries":[{"title":"Hidden"}],"index":1,"hidden":true},
                 {"entries":[{"title":"First"},{"title":"Last entry"}]},
                 {"entries":[{"url":"about:blank"}],"index":1},
                 {"entries":[{"title":"Out of range"}],"index":4}],"selected":1},
        {"tabs":[]},
        {"tabs":[{"entries":[{"title":"Gr\u00fc\u00dfe"}],"index":1}]}],
        "_closedWindows":[{"tabs":[{"entries":[{"title":"Closed"}],"index":1}]}]})");
    ASSERT_TRUE(windows);
    Windows titles;
    for (const auto& window : *windows) titles.push_back(window.tabs);
    EXPECT_EQ(titles, (Windows{{"Standup \"notes\"", "Last entry"}, {}, {"Grüße"}}));
}

TEST(SessionStore, OtherTextsAreNoSession) {
    for (const std::string text : {"", "[]", "{\"windows\":3}", "{\"windows\":[", "null"})
        EXPECT_EQ(platform::browser::sessionWindows(text), std::nullopt) << text;
    // Damaged JSON anywhere, also where nothing is kept, is no session.
    for (const std::string text :
         {R"({"windows":[]} x)", R"({"windows":[],})", R"({"windows":[{"tabs":[,]}]})", R"({"windows":[] "x":1})",
          R"({"windows":[],"x":"open)", R"({"windows":[],"x":"\q"})", "{\"windows\":[],\"x\":\"a\tb\"}",
          R"({"windows":[],"x":tru})", R"({"windows":[],"x":01})", R"({"windows":[],"x":-})", R"({"windows":[],"x":1.})",
          R"({"windows":[],"x":"\u12"})", R"({"windows":[],"x":[[]})", R"({"windows":[],"x":{"a"}})",
          R"({"windows":[{"tabs":[{"entries":[{"title":"A"}],"index":1,}]}]})"})
        EXPECT_EQ(platform::browser::sessionWindows(text), std::nullopt) << text;
}

struct SessionCase {
    const char* label;
    std::string json;
    Windows windows;
};
void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.label; }

class SessionStoreShapes : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionStoreShapes, OnlyWindowsTabsAndTitlesAreKept) {
    auto windows = platform::browser::sessionWindows(GetParam().json);
    ASSERT_TRUE(windows);
    Windows titles;
    for (const auto& window : *windows) titles.push_back(window.tabs);
    EXPECT_EQ(titles, GetParam().windows);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionStoreShapes,
    ::testing::Values(
        SessionCase{"HistoryAndEverythingElsePassedOver",
                    R"({"version":["sessionrestore",1],"windows":[{"tabs":[{"entries":[{"url":"https://a/",)"
                    R"("children":[{"x":[[[{"y":null}]],true]}],"n":-1.5e+3,"s":"q\"\\\/\b\f\n\r\t\u0041",)"
                    R"("title":"A \"quoted\" \u00e9"},{"title":"B"}],"index":1,"attributes":{},"image":null}],)"
                    R"("selected":1,"_closedTabs":[{"state":{"entries":[{"title":"Closed tab"}]}}]}],)"
                    R"("session":{"lastUpdate":1.7E12},"global":{}})",
                    {{"A \"quoted\" \u00e9"}}},
        SessionCase{"ALoneSurrogateCostsOneCharacter",
                    R"({"windows":[{"tabs":[{"entries":[{"title":"Cut \ud83d"}]},)"
                    R"({"entries":[{"title":"\ud83c\udfb5 Music \udc00"}]}]}]})",
                    {{"Cut \uFFFD", "\U0001F3B5 Music \uFFFD"}}},
        SessionCase{"AnIndexThatIsNoIntegerMeansTheLastEntry",
                    R"({"windows":[{"tabs":[{"entries":[{"title":"A"},{"title":"B"}],"index":1.0},)"
                    R"({"entries":[{"title":"C"},{"title":"D"}],"index":"1"},)"
                    R"({"entries":[{"title":"E"}],"index":99999999999999999999}]}]})",
                    {{"B", "D", "E"}}},
        SessionCase{"EntriesThatAreNoObjectsOrHaveNoTitle",
                    R"({"windows":[{"tabs":[{"entries":[{"title":"A"},7],"index":2},{"entries":{"title":"B"}},)"
                    R"({"entries":[{"title":5}]},{"entries":[{"title":"C"}],"hidden":false},"tab",)"
                    R"({"entries":[{"title":"D"}],"hidden":"yes"}]},3,{"tabs":{}}]})",
                    {{"C", "D"}, {}}},
        SessionCase{"ALaterKeyReplacesAnEarlierOne",
                    R"({"windows":[{"tabs":[{"entries":[{"title":"Gone"}]}]}],)"
                    R"("windows":[{"tabs":[{"entries":[{"title":"Kept"}],"hidden":true,"hidden":false}]}]})",
                    {{"Kept"}}},
        SessionCase{"DeepNestingElsewhereCostsNoRecursion",
                    R"({"windows":[],"deep":)" + std::string(200000, '[') + std::string(200000, ']') + "}",
                    {}}),
    [](const auto& info) { return std::string(info.param.label); });

struct TitleCase {
    const char* label;
    std::string windowTitle;
    std::optional<std::string> tab;
    bool isPrivate;
};
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.label; }


class FirefoxTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(FirefoxTitles, OnlyTheFinalBrandComesOff) {
    auto window = platform::browser::firefoxWindow(GetParam().windowTitle);
    ASSERT_EQ(window.has_value(), GetParam().tab.has_value());
    if (!window) return;
    EXPECT_EQ(window->activeTab, *GetParam().tab);
    EXPECT_EQ(window->isPrivate, GetParam().isPrivate);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, FirefoxTitles,
    ::testing::Values(
        TitleCase{"Plain", "Mic Meeting \u2014 Mozilla Firefox", "Mic Meeting", false},
        TitleCase{"Private", "Mic Meeting \u2014 Mozilla Firefox Private Browsing", "Mic Meeting", true},
        TitleCase{"BrandInTheTabTitle", "Mozilla Firefox \u2014 release notes \u2014 Mozilla Firefox",
                  "Mozilla Firefox \u2014 release notes", false},
        TitleCase{"DeveloperEdition", "Docs \u2014 Firefox Developer Edition", "Docs", false},
        TitleCase{"LibreWolfPrivate", "Docs \u2014 LibreWolf Private Browsing", "Docs", true},
        TitleCase{"BrandAlone", "Mozilla Firefox", std::nullopt, false},
        TitleCase{"HyphenIsNotFirefoxs", "Docs - Mozilla Firefox", std::nullopt, false},
        TitleCase{"OtherProgram", "Terminal", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FirefoxTabs, LiveActiveTabsTheStoreDoesNotKnowYetAndPrivateWindowsAreAdded) {
    std::vector<SessionWindow> stored{{{"A", "B"}}, {{"C"}}};
    std::vector<LiveWindow> live{{"B", false}, {"New tab", false}, {"Secret", true}, {"", false}};
    EXPECT_EQ(platform::browser::firefoxTabs(stored, live), (Windows{{"A", "B"}, {"C"}, {"New tab"}, {"Secret"}}));
    EXPECT_EQ(platform::browser::firefoxTabs({}, {{"Only live", false}}), (Windows{{"Only live"}}));
}

TEST(FirefoxProfiles, LockOwner) {
    EXPECT_EQ(platform::browser::lockOwner("127.0.1.1:+4242"), 4242);
    EXPECT_EQ(platform::browser::lockOwner("host:+0"), std::nullopt);
    EXPECT_EQ(platform::browser::lockOwner("host:4242"), std::nullopt);
    EXPECT_EQ(platform::browser::lockOwner("host:+42x"), std::nullopt);
    EXPECT_EQ(platform::browser::lockOwner(""), std::nullopt);
}

TEST(FirefoxProfiles, IniValues) {
    std::string ini = "[General]\nStartWithLastProfile=1\n\n[Profile1]\nName=other\nPath=o.other\n\n"
                      "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=d.default\r\nDefault=1\r\n";
    EXPECT_EQ(platform::browser::iniValue(ini, "Profile", "Path", "Default", "1"), "d.default");
    EXPECT_EQ(platform::browser::iniValue(ini, "Profile", "Path"), "o.other");
    EXPECT_EQ(platform::browser::iniValue(ini, "Install", "Default"), std::nullopt);
}

// A process whose environment and command line look like a browser's.
class ProfileOfAProcess : public ::testing::Test {
protected:
    std::unique_ptr<Child> start(const std::vector<std::string>& extraArguments) {
        std::vector<std::string> argv{"/bin/sh", "-c", "read line", "sh"};
        argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
        auto child = std::make_unique<Child>(argv, std::vector<std::string>{"HOME=" + home.path(), "XDG_CONFIG_HOME="});
        // Until it has exec'd, the child shows the test's own command line and environment.
        EXPECT_TRUE(eventually([&] { return platform::linux_proc::commandLine(child->pid()) == argv; }));
        return child;
    }
    std::string makeProfile(const std::string& relative) {
        std::string path = home.path() + "/" + relative;
        std::filesystem::create_directories(path);
        return path;
    }
    TempDir home;
};

TEST_F(ProfileOfAProcess, TheProfileWhoseLockNamesIt) {
    auto browser = start({});
    std::string other = makeProfile(".mozilla/firefox/aaa.other");
    std::string mine = makeProfile(".mozilla/firefox/bbb.mine");
    std::filesystem::create_symlink("127.0.1.1:+" + std::to_string(browser->pid() + 100000), other + "/lock");
    std::filesystem::create_symlink("127.0.1.1:+" + std::to_string(browser->pid()), mine + "/lock");
    std::ofstream(home.path() + "/.mozilla/firefox/profiles.ini") << "[Profile0]\nPath=aaa.other\nDefault=1\n";
    EXPECT_EQ(platform::browser::firefoxProfile(browser->pid(), "firefox-esr"), mine);
}

TEST_F(ProfileOfAProcess, ElseTheDefaultOfInstallsOrProfilesIni) {
    auto browser = start({});
    std::string root = makeProfile("snap/firefox/common/.mozilla/firefox");
    std::ofstream(root + "/profiles.ini") << "[Profile0]\nPath=p.default\nIsRelative=1\nDefault=1\n";
    EXPECT_EQ(platform::browser::firefoxProfile(browser->pid(), "firefox"), root + "/p.default");
    std::ofstream(root + "/installs.ini") << "[46F4C21CC4E2E9F2]\nDefault=q.release\nLocked=1\n";
    EXPECT_EQ(platform::browser::firefoxProfile(browser->pid(), "firefox"), root + "/q.release");
    // A relative path may not climb out of the profile folder.
    std::ofstream(root + "/installs.ini") << "[46F4C21CC4E2E9F2]\nDefault=../../../etc\n";
    EXPECT_EQ(platform::browser::firefoxProfile(browser->pid(), "firefox"), std::nullopt);
}

TEST_F(ProfileOfAProcess, TheProfileArgumentFirst) {
    auto browser = start({"-profile", "/somewhere/profile"});
    EXPECT_EQ(platform::browser::firefoxProfile(browser->pid(), "firefox"), "/somewhere/profile");
}

// A stand-in Firefox: a process named firefox-esr that holds a profile lock,
// with the session store Firefox would write.
class StandInFirefox : public ::testing::Test {
protected:
    void SetUp() override {
        std::string program = home.path() + "/firefox-esr";
        std::filesystem::copy_file("/bin/sleep", program);
        browser = std::make_unique<Child>(std::vector<std::string>{program, "600"},
                                          std::vector<std::string>{"HOME=" + home.path()});
        profile = home.path() + "/.mozilla/firefox/abc.default-esr";
        std::filesystem::create_directories(profile + "/sessionstore-backups");
        std::filesystem::create_symlink("127.0.1.1:+" + std::to_string(browser->pid()), profile + "/lock");
    }
    void TearDown() override { browser->kill(); }

    void writeSession(const std::string& json) {
        std::string temporary = profile + "/sessionstore-backups/recovery.jsonlz4.tmp";
        std::ofstream(temporary, std::ios::binary) << mozLz4(json);
        std::filesystem::rename(temporary, profile + "/sessionstore-backups/recovery.jsonlz4");
    }
    std::optional<Windows> tabs() {
        auto result = automation.execute("tell application id \"firefox-esr\" to get title of every tab of every window");
        if (!result || result->error || !result->reply) return std::nullopt;
        Windows windows;
        for (const auto& window : result->reply->items) {
            windows.emplace_back();
            for (const auto& tab : window->items) windows.back().push_back(*tab->stringValue);
        }
        return windows;
    }

    TempDir home;
    std::string profile;
    std::unique_ptr<Child> browser;
    // No X display: only the session store answers.
    platform::browser::BrowserAutomation automation{std::make_shared<platform::x11::X11Desktop>(std::string()), browserTable()};
};

TEST_F(StandInFirefox, TabsFromTheSessionStoreAndItsRewrites) {
    ASSERT_TRUE(eventually([&] { return platform::linux_proc::executableName(browser->pid()) == "firefox-esr"; }));
    writeSession(R"({"windows":[{"tabs":[{"entries":[{"title":"One"}],"index":1},)"
                 R"({"entries":[{"title":"Two"}],"index":1}]}]})");
    // The first version of a store is waited for.
    EXPECT_EQ(tabs(), (Windows{{"One", "Two"}}));
    writeSession(R"({"windows":[{"tabs":[{"entries":[{"title":"One"}],"index":1}]},)"
                 R"({"tabs":[{"entries":[{"title":"Three"}],"index":1}]}]})");
    // A rewrite is parsed aside; until then the version before answers, never nothing.
    auto meanwhile = tabs();
    EXPECT_TRUE(meanwhile == (Windows{{"One", "Two"}}) || meanwhile == (Windows{{"One"}, {"Three"}}));
    EXPECT_TRUE(eventually([&] { return tabs() == (Windows{{"One"}, {"Three"}}); }));
}

// A browser started without restoring its last session has not written its
// own store yet: the one on disk is a dead session's, whose tabs are not open.
TEST_F(StandInFirefox, AStoreWrittenBeforeTheBrowserStartedGivesNoTabs) {
    ASSERT_TRUE(eventually([&] { return platform::linux_proc::executableName(browser->pid()) == "firefox-esr"; }));
    writeSession(R"({"windows":[{"tabs":[{"entries":[{"title":"Dead session"}],"index":1}]}]})");
    std::string store = profile + "/sessionstore-backups/recovery.jsonlz4";
    auto written = std::filesystem::last_write_time(store);
    std::filesystem::last_write_time(store, written - std::chrono::minutes(1));
    EXPECT_EQ(tabs(), Windows{});
    // The same store written while the browser runs is its session.
    std::filesystem::last_write_time(store, written);
    EXPECT_EQ(tabs(), (Windows{{"Dead session"}}));
}

TEST_F(StandInFirefox, ADamagedStoreGivesNoTabsButNoError) {
    ASSERT_TRUE(eventually([&] { return platform::linux_proc::executableName(browser->pid()) == "firefox-esr"; }));
    std::ofstream(profile + "/sessionstore-backups/recovery.jsonlz4") << "mozLz40\0garbage";
    EXPECT_EQ(tabs(), Windows{});
}

}  // namespace
}  // namespace quorvel::testing
