#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>
#include <vector>

#include "activity/snapshot.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_automation.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_objects.h"
#include "fakes/fake_process_table.h"

namespace quorvel {
namespace {

using testing::FakeAudioHardware;
using testing::FakeAutomation;
using testing::FakeDesktop;
using testing::FakeProcessTable;
using testing::ProcessObject;
using testing::windowsOfTabs;

const std::string kEmpty = "{\"mics\":[],\"playing\":[],\"windows\":[]}";
const std::string kChromiumScript = "tell application id \"chromium\" to get title of every tab of every window";

class Snapshot : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeAutomation> automation = std::make_shared<FakeAutomation>();
    testing::ScopedPlatform installed{
        {.audio = hardware, .processes = table, .desktop = desktop, .automation = automation}};

    void SetUp() override {
        table->add(1, 0, "init");
        table->add(10, 1, "session");
    }
    void objects(const std::vector<ProcessObject>& list) { testing::setProcessObjects(*hardware, list); }
    void window(int64_t owner, std::string title) {
        desktop->windows->push_back({owner, std::move(title)});
    }
    void resetCounts() {
        table->parentQueries = table->nameQueries = 0;
        desktop->applicationQueries = desktop->windowQueries = 0;
    }
};

TEST_F(Snapshot, NoMicrophoneUserIsTheFixedDocumentAndAsksNothingElse) {
    table->add(100, 10, "player");
    objects({{20, 100, false, true}});
    window(100, "Player");
    resetCounts();
    EXPECT_EQ(pass(0), kEmpty);
    EXPECT_EQ(table->parentQueries + table->nameQueries, 0);
    EXPECT_EQ(desktop->applicationQueries + desktop->windowQueries, 0);
    EXPECT_TRUE(automation->scripts.empty());
}


TEST_F(Snapshot, EmptyProcessListIsTheFixedDocument) { EXPECT_EQ(pass(0), kEmpty); }

// The owner 5000 and its family.
class OwnerFamily : public Snapshot {
protected:
    void SetUp() override {
        Snapshot::SetUp();
        table->add(5000, 10, "meet");
        table->add(5001, 5000, "recorder");  // child: parent is the owner
        table->add(5010, 5000, "meet");
        table->add(5011, 5010, "meet");      // root is the owner, parent is not
        table->add(5020, 5001, "sox");       // grandchild: another root, another parent
        window(5000, "Meeting");
        window(5020, "Sox window");
    }
};

TEST_F(OwnerFamily, OnlyTheOwnersProcessesRecord) {
    objects({{30, 5000, true, true}, {31, 5001, true, false}, {32, 5011, true, true}});
    EXPECT_EQ(pass(5000),
              "{\"mics\":[{\"pid\":5000,\"root\":5000,\"name\":\"meet\",\"ours\":true},"
              "{\"pid\":5001,\"root\":5001,\"name\":\"recorder\",\"ours\":true},"
              "{\"pid\":5011,\"root\":5000,\"name\":\"meet\",\"ours\":true}],"
              "\"playing\":[],\"windows\":[]}");
    EXPECT_EQ(desktop->windowQueries, 0);
}

TEST_F(OwnerFamily, AGrandchildWithItsOwnRootIsNotOurs) {
    objects({{31, 5001, true, false}, {33, 5020, true, true}});
    EXPECT_EQ(pass(5000),
              "{\"mics\":[{\"pid\":5001,\"root\":5001,\"name\":\"recorder\",\"ours\":true},"
              "{\"pid\":5020,\"root\":5020,\"name\":\"sox\",\"ours\":false}],"
              "\"playing\":[5020],"
              "\"windows\":[{\"root\":5020,\"name\":\"sox\",\"cls\":\"\",\"title\":\"Sox window\"}]}");
}

TEST_F(OwnerFamily, TheOwnerItselfAsksNoParent) {
    objects({{30, 5000, true, false}});
    resetCounts();
    pass(5000);
    // appRoot climbs once (to 10, named differently); no further parent query.
    EXPECT_EQ(table->parentQueries, 1);
}

TEST_F(Snapshot, OwnerZeroOwnsAProcessWhoseParentIsUnknown) {
    table->names[300] = "orphan";  // in the table by name only: parent unknown
    table->add(301, 10, "rec");
    objects({{40, 300, true, false}, {41, 301, true, false}});
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":300,\"root\":300,\"name\":\"orphan\",\"ours\":true},"
              "{\"pid\":301,\"root\":301,\"name\":\"rec\",\"ours\":false}],"
              "\"playing\":[],\"windows\":[]}");
}

TEST_F(Snapshot, OnlyOtherMicrophoneAppsCountAsPlaying) {
    table->add(100, 10, "player");    // plays, records nothing
    table->add(200, 10, "caller");    // records and plays from a helper
    table->add(201, 200, "caller");
    table->add(5000, 10, "owner");    // the owner plays and records
    objects({{20, 100, false, true}, {21, 200, true, false}, {22, 201, false, true}, {23, 5000, true, true}});
    window(100, "Player window");
    EXPECT_EQ(pass(5000),
              "{\"mics\":[{\"pid\":200,\"root\":200,\"name\":\"caller\",\"ours\":false},"
              "{\"pid\":5000,\"root\":5000,\"name\":\"owner\",\"ours\":true}],"
              "\"playing\":[200],\"windows\":[]}");
}

TEST_F(Snapshot, TwoMicrophoneProcessesOfOneAppListItOnceElsewhere) {
    table->add(200, 10, "caller");
    table->add(201, 200, "caller");
    objects({{21, 200, true, true}, {22, 201, true, true}});
    window(201, "Call");  // owned by the auxiliary process
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":200,\"root\":200,\"name\":\"caller\",\"ours\":false},"
              "{\"pid\":201,\"root\":200,\"name\":\"caller\",\"ours\":false}],"
              "\"playing\":[200],"
              "\"windows\":[{\"root\":200,\"name\":\"caller\",\"cls\":\"\",\"title\":\"Call\"}]}");
    EXPECT_EQ(desktop->windowQueries, 1);
}

TEST_F(Snapshot, AppsAreOrderedByAscendingRoot) {
    table->add(900, 10, "zeta");
    table->add(700, 10, "alpha");
    objects({{50, 900, true, true}, {51, 700, true, true}});
    window(900, "Z1");
    window(700, "A1");
    window(900, "Z2");
    window(700, "A2");
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":900,\"root\":900,\"name\":\"zeta\",\"ours\":false},"
              "{\"pid\":700,\"root\":700,\"name\":\"alpha\",\"ours\":false}],"
              "\"playing\":[700,900],"
              "\"windows\":[{\"root\":700,\"name\":\"alpha\",\"cls\":\"\",\"title\":\"A1\"},"
              "{\"root\":700,\"name\":\"alpha\",\"cls\":\"\",\"title\":\"A2\"},"
              "{\"root\":900,\"name\":\"zeta\",\"cls\":\"\",\"title\":\"Z1\"},"
              "{\"root\":900,\"name\":\"zeta\",\"cls\":\"\",\"title\":\"Z2\"}]}");
}

TEST_F(Snapshot, WindowsNeedAnOwnerOfTheAppAndATitle) {
    table->add(200, 10, "caller");
    table->add(201, 200, "caller");
    table->add(300, 10, "idle");  // shows a window, uses no microphone
    objects({{21, 200, true, false}});
    desktop->windows->push_back({std::nullopt, std::string("No owner")});
    desktop->windows->push_back({int64_t(200), std::nullopt});
    window(200, "");
    window(int64_t(200) + (int64_t(1) << 32), "Owner beyond 32 bits");
    window(300, "Idle window");
    window(201, "Same title");
    window(200, "Same title");
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":200,\"root\":200,\"name\":\"caller\",\"ours\":false}],\"playing\":[],"
              "\"windows\":[{\"root\":200,\"name\":\"caller\",\"cls\":\"\",\"title\":\"Same title\"},"
              "{\"root\":200,\"name\":\"caller\",\"cls\":\"\",\"title\":\"Same title\"}]}");
}

// A terminal (400) runs a shell (401) that runs a recorder (402) showing no
// window; 10 launched the session.
struct AncestryCase {
    const char* label;
    std::map<int32_t, std::string> sessions;  // over every process being in session "u:1"
    std::vector<std::pair<int32_t, std::string>> windows;
    bool tiedToAScope;                         // the recorder runs in an app scope of its own
    std::vector<std::string> titles;           // the recorder's windows
};

void PrintTo(const AncestryCase& c, std::ostream* out) { *out << c.label; }

class RecorderAncestry : public Snapshot, public ::testing::WithParamInterface<AncestryCase> {
protected:
    void SetUp() override {
        Snapshot::SetUp();
        table->add(400, 10, "foot");
        table->add(401, 400, "bash");
        table->add(402, 401, "pw-record");
        for (int32_t pid : {1, 10, 400, 401, 402}) table->sessions[pid] = "u:1";
        saved = responsibleFor;
    }
    void TearDown() override { responsibleFor = saved; }
    ResponsibleFunction saved = nullptr;
};

TEST_P(RecorderAncestry, ShowsTheWindowsOfItsNearestAncestorInItsSession) {
    const auto& param = GetParam();
    for (const auto& [pid, session] : param.sessions) {
        if (session.empty()) table->sessions.erase(pid);
        else table->sessions[pid] = session;
    }
    for (const auto& [owner, title] : param.windows) window(owner, title);
    if (param.tiedToAScope) responsibleFor = +[](int32_t pid) { return pid == 402 ? 402 : 0; };
    objects({{21, 402, true, false}});
    auto document = nlohmann::json::parse(pass(0));
    std::vector<std::string> titles;
    for (const auto& entry : document["windows"]) {
        EXPECT_EQ(entry["root"], 402);
        EXPECT_EQ(entry["name"], "pw-record");
        titles.push_back(entry["title"]);
    }
    EXPECT_EQ(titles, param.titles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecorderAncestry,
    ::testing::Values(
        AncestryCase{"TheTerminalsWindow", {}, {{400, "Terminal"}, {300, "Elsewhere"}}, false, {"Terminal"}},
        AncestryCase{"TheNearestAncestorWins", {}, {{400, "Terminal"}, {401, "Shell"}}, false, {"Shell"}},
        AncestryCase{"ItsOwnWindowsFirst", {}, {{400, "Terminal"}, {402, "Own"}}, false, {"Own"}},
        AncestryCase{"NotBeyondItsSession", {{401, "u:2"}}, {{400, "Terminal"}}, false, {}},
        AncestryCase{"NotWhenTheSessionCannotBeTold", {{402, ""}}, {{400, "Terminal"}}, false, {}},
        AncestryCase{"NotFromInit", {}, {{1, "Init"}}, false, {}},
        AncestryCase{"TheLauncherItselfIsInTheSession", {}, {{10, "Launcher"}}, false, {"Launcher"}},
        AncestryCase{"NotWhenAScopeTiesItToAnApplication", {}, {{400, "Terminal"}}, true, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Snapshot, AWindowListThatCannotBeHadLeavesWindowsOut) {
    table->add(200, 10, "caller");
    objects({{21, 200, true, false}});
    desktop->windows = std::nullopt;
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":200,\"root\":200,\"name\":\"caller\",\"ours\":false}],"
              "\"playing\":[],\"windows\":[]}");
}

TEST_F(Snapshot, BrowsersAreAnsweredByTabsOnly) {
    table->add(400, 10, "chromium");
    table->add(401, 400, "chromium");
    objects({{60, 401, true, false}});
    window(400, "Browser window title");
    automation->answers[kChromiumScript] = {windowsOfTabs({{"Docs", "Mail"}, {"Docs"}}), false};
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":401,\"root\":400,\"name\":\"chromium\",\"ours\":false}],\"playing\":[],"
              "\"windows\":[{\"root\":400,\"name\":\"chromium\",\"cls\":\"tab\",\"title\":\"Docs\"},"
              "{\"root\":400,\"name\":\"chromium\",\"cls\":\"tab\",\"title\":\"Mail\"},"
              "{\"root\":400,\"name\":\"chromium\",\"cls\":\"tab\",\"title\":\"Docs\"}]}");
    EXPECT_EQ(desktop->windowQueries, 0);
    // Asked for the recording instance, not for every browser of that name.
    EXPECT_EQ(automation->roots, std::vector<int32_t>{400});
}

// Firefox names its microphone stream after the recording tab; the session
// store may not hold that tab yet.
struct RecordingTabCase {
    std::string name;
    std::vector<std::string> storedTabs;
    std::vector<std::string> streamNames;
    std::vector<std::string> expected;
};

class FirefoxRecordingTab : public Snapshot, public ::testing::WithParamInterface<RecordingTabCase> {};

TEST_P(FirefoxRecordingTab, IsAmongTheTabsOnce) {
    const auto& given = GetParam();
    table->add(500, 10, "firefox-esr");
    objects({{70, 500, true, false, given.streamNames}});
    automation->answers["tell application id \"firefox-esr\" to get title of every tab of every window"] = {
        windowsOfTabs({given.storedTabs}), false};
    auto document = nlohmann::json::parse(pass(0));
    std::vector<std::string> titles;
    for (const auto& entry : document["windows"]) {
        EXPECT_EQ(entry["cls"], "tab");
        EXPECT_EQ(entry["root"], 500);
        titles.push_back(entry["title"]);
    }
    EXPECT_EQ(titles, given.expected) << document.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Snapshot, FirefoxRecordingTab,
    ::testing::Values(
        RecordingTabCase{"MissingFromTheStore", {"Notes", "Mail"}, {"Standup call"}, {"Notes", "Mail", "Standup call"}},
        RecordingTabCase{"AlreadyStored", {"Standup call", "Notes"}, {"Standup call"}, {"Standup call", "Notes"}},
        RecordingTabCase{"StoredTwiceStaysTwice", {"Call", "Call"}, {"Call"}, {"Call", "Call"}},
        RecordingTabCase{"TwoStreamsOfOneTab", {"Notes"}, {"Call", "Call"}, {"Notes", "Call"}},
        RecordingTabCase{"TwoRecordingTabs", {}, {"Call A", "Call B"}, {"Call A", "Call B"}},
        RecordingTabCase{"UntitledTabStream", {"Notes"}, {"AudioCallbackDriver"}, {"Notes"}},
        RecordingTabCase{"NoStreamName", {"Notes"}, {}, {"Notes"}},
        RecordingTabCase{"InvalidUtf8Repaired", {"Notes"}, {"Caf\xC3"}, {"Notes", "Caf\xEF\xBF\xBD"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Snapshot, OnlyFirefoxStreamNamesBecomeTabs) {
    table->add(400, 10, "chromium");
    table->add(600, 10, "recorder");
    objects({{60, 400, true, false, {"Chromium input"}}, {61, 600, true, false, {"Dictation"}}});
    automation->answers[kChromiumScript] = {windowsOfTabs({{"Docs"}}), false};
    window(600, "Recorder");
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":400,\"root\":400,\"name\":\"chromium\",\"ours\":false},"
              "{\"pid\":600,\"root\":600,\"name\":\"recorder\",\"ours\":false}],\"playing\":[],"
              "\"windows\":[{\"root\":400,\"name\":\"chromium\",\"cls\":\"tab\",\"title\":\"Docs\"},"
              "{\"root\":600,\"name\":\"recorder\",\"cls\":\"\",\"title\":\"Recorder\"}]}");
}

TEST_F(Snapshot, TheOwnersFirefoxStreamsAddNoTab) {
    table->add(500, 10, "firefox-esr");
    objects({{70, 500, true, false, {"Owner call"}}});
    EXPECT_EQ(pass(500), "{\"mics\":[{\"pid\":500,\"root\":500,\"name\":\"firefox-esr\",\"ours\":true}],"
                         "\"playing\":[],\"windows\":[]}");
}

// One snapshot reads the window list once and looks each process's root up
// once, however many applications record.
TEST_F(Snapshot, TheWindowListIsReadOnceForEveryApplication) {
    table->add(200, 10, "caller");
    table->add(300, 10, "dictation");
    table->add(301, 300, "dictation");
    objects({{21, 200, true, true}, {31, 300, true, false}, {32, 301, true, false}});
    window(200, "Call");
    window(301, "Notes");
    window(999, "Elsewhere");
    resetCounts();
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":200,\"root\":200,\"name\":\"caller\",\"ours\":false},"
              "{\"pid\":300,\"root\":300,\"name\":\"dictation\",\"ours\":false},"
              "{\"pid\":301,\"root\":300,\"name\":\"dictation\",\"ours\":false}],\"playing\":[200],"
              "\"windows\":[{\"root\":200,\"name\":\"caller\",\"cls\":\"\",\"title\":\"Call\"},"
              "{\"root\":300,\"name\":\"dictation\",\"cls\":\"\",\"title\":\"Notes\"}]}");
    EXPECT_EQ(desktop->windowQueries, 1);
    // Root walks of 200, 300, 301 (two steps) and 999 once each, and the
    // owner check of each microphone user (16 with a walk per window and application).
    EXPECT_EQ(table->parentQueries, 5 + 3);
}

TEST_F(Snapshot, ABrowserWhoseScriptFailsContributesNothing) {
    table->add(400, 10, "app");
    desktop->applications.push_back(FakeDesktop::app(400, "Com.Google.Chrome", std::nullopt, false));
    objects({{60, 400, true, false}});
    window(400, "Browser window title");
    EXPECT_EQ(pass(0),
              "{\"mics\":[{\"pid\":400,\"root\":400,\"name\":\"com.google.chrome\",\"ours\":false}],"
              "\"playing\":[],\"windows\":[]}");
    EXPECT_EQ(automation->scripts,
              std::vector<std::string>{
                  "tell application id \"Com.Google.Chrome\" to get title of every tab of every window"});
    EXPECT_EQ(desktop->windowQueries, 0);
}

TEST_F(Snapshot, TextsAreEscapedAndTheDocumentStaysOneLine) {
    table->add(200, 10, "a\"b\\c\nd");
    objects({{21, 200, true, false}});
    window(200, "Say \"hi\"\\\n\tnow \xC3\xA9");
    std::string document = pass(0);
    EXPECT_EQ(document,
              "{\"mics\":[{\"pid\":200,\"root\":200,\"name\":\"a\\\"b\\\\c\\u000ad\",\"ours\":false}],"
              "\"playing\":[],"
              "\"windows\":[{\"root\":200,\"name\":\"a\\\"b\\\\c\\u000ad\",\"cls\":\"\","
              "\"title\":\"Say \\\"hi\\\"\\\\\\u000a\\u0009now \xC3\xA9\"}]}");
    auto parsed = nlohmann::ordered_json::parse(document);
    EXPECT_EQ(parsed["windows"][0]["title"], "Say \"hi\"\\\n\tnow \xC3\xA9");
    std::vector<std::string> members;
    for (const auto& [key, value] : parsed["mics"][0].items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"pid", "root", "name", "ours"}));
}

}  // namespace
}  // namespace quorvel
