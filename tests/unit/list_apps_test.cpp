#include <gtest/gtest.h>

#include "activity/list_apps.h"
#include "fakes/fake_audio_hardware.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_objects.h"
#include "fakes/fake_process_table.h"
#include "unit/capture_output.h"

namespace quorvel {
namespace {

using testing::FakeAudioHardware;
using testing::FakeDesktop;
using testing::FakeProcessTable;
using testing::ProcessObject;

class ListApps : public ::testing::Test {
protected:
    std::shared_ptr<FakeAudioHardware> hardware = std::make_shared<FakeAudioHardware>();
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    testing::ScopedPlatform installed{{.audio = hardware, .processes = table, .desktop = desktop}};

    void SetUp() override {
        table->add(1, 0, "init");
        table->add(10, 1, "session");
        table->add(100, 10, "caller");
        table->add(101, 100, "caller");
    }
    std::string printed() { return testing::printedBy([] { listApps(); }); }
};

struct StateCase {
    const char* what;
    std::vector<ProcessObject> objects;
    int state;
};

class AppState : public ListApps, public ::testing::WithParamInterface<StateCase> {};

TEST_P(AppState, OneLinePerRootWithItsHighestState) {
    testing::setProcessObjects(*hardware, GetParam().objects);
    EXPECT_EQ(printed(), "100\t" + std::to_string(GetParam().state) + "\tcaller\tcaller\t\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppState,
    ::testing::Values(StateCase{"recordingOnly", {{20, 100, true, false}}, 1},
                      StateCase{"idleObject", {{20, 100, false, false}}, 1},
                      StateCase{"playingAfterRecording", {{20, 100, true, false}, {21, 101, false, true}}, 2},
                      StateCase{"neverLowered", {{21, 101, false, true}, {20, 100, true, false}}, 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ListApps, RegularAppsAreAddedOnceAndOthersSkipped) {
    table->add(300, 10, "editor");
    table->add(400, 10, "tray");
    testing::setProcessObjects(*hardware, {{20, 101, false, true}});
    desktop->applications = {
        FakeDesktop::app(100, "org.Example.Caller", "Caller", true),
        FakeDesktop::app(300, std::nullopt, "Text Editor", true),
        FakeDesktop::app(400, std::nullopt, "Tray", false),
        FakeDesktop::app(300, std::nullopt, "Text Editor", true),
    };
    EXPECT_EQ(printed(),
              "100\t2\torg.example.caller\tCaller\t\n"
              "300\t0\teditor\tText Editor\t\n");
}

TEST_F(ListApps, NamesAreCleanedAndMissingNamesLeaveEmptyFields) {
    table->add(200, 10, "odd\tname\nhere");
    table->names.erase(100);  // unreadable: empty fields, tabs still written
    testing::setProcessObjects(*hardware, {{20, 200, true, false}, {21, 100, false, false}});
    desktop->applications = {FakeDesktop::app(200, std::nullopt, "Display\tName\nX", false)};
    EXPECT_EQ(printed(),
              "200\t1\todd name here\tDisplay Name X\t\n"
              "100\t1\t\t\t\n");
}

TEST_F(ListApps, NothingToListPrintsNothing) { EXPECT_EQ(printed(), ""); }

}  // namespace
}  // namespace quorvel
