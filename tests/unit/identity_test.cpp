#include <gtest/gtest.h>

#include <map>

#include "activity/identity.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_process_table.h"

namespace quorvel {
namespace {

using testing::FakeDesktop;
using testing::FakeProcessTable;

// Answers of the responsible-process resolver; pids not listed get 0.
std::map<int32_t, int32_t> responsibleAnswers;
int32_t fakeResponsible(int32_t pid) {
    auto found = responsibleAnswers.find(pid);
    return found == responsibleAnswers.end() ? 0 : found->second;
}

class Identity : public ::testing::Test {
protected:
    void SetUp() override { responsibleAnswers.clear(); }
    std::shared_ptr<FakeProcessTable> table = std::make_shared<FakeProcessTable>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    testing::ScopedPlatform installed{{.processes = table, .desktop = desktop}};
};

// A small tree: 1 is the first process; 100 -> 200 -> 300 share a name.
void addTree(FakeProcessTable& table) {
    table.add(1, 0, "init");
    table.add(50, 1, "session");
    table.add(100, 50, "player");
    table.add(200, 100, "player");
    table.add(300, 200, "player");
    table.add(400, 300, "helper");  // named differently from its parent
    table.add(500, 1, "daemon");    // parent is process 1
    table.add(600, 50, std::nullopt);   // unreadable names climb through each other
    table.add(700, 600, std::nullopt);
    table.add(800, 700, "caf\xC3\xA9");       // NFC
    table.add(900, 800, "cafe\xCC\x81");      // NFD: canonically the same name
}

struct RootCase {
    const char* what;
    int32_t pid;
    std::map<int32_t, int32_t> responsible;  // empty map with `useResolver` false: no resolver
    bool useResolver;
    int32_t root;
};

class AppRoot : public Identity, public ::testing::WithParamInterface<RootCase> {};

TEST_P(AppRoot, FindsTheApplicationRoot) {
    addTree(*table);
    responsibleAnswers = GetParam().responsible;
    if (GetParam().useResolver) responsibleFor = &fakeResponsible;
    EXPECT_EQ(appRoot(GetParam().pid), GetParam().root);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppRoot,
    ::testing::Values(RootCase{"resolverNamesAnotherProcess", 400, {{400, 100}}, true, 100},
                      RootCase{"resolverAnswerNotCheckedFurther", 500, {{500, 424242}}, true, 424242},
                      RootCase{"resolverAnswersItself", 300, {{300, 300}}, true, 100},
                      RootCase{"resolverAnswersZero", 300, {{300, 0}}, true, 100},
                      RootCase{"resolverAnswersNegative", 300, {{300, -4}}, true, 100},
                      RootCase{"noResolver", 300, {}, false, 100},
                      RootCase{"parentIsProcessOne", 500, {}, false, 500},
                      RootCase{"sameNamedChainFromTheMiddle", 200, {}, false, 100},
                      RootCase{"childNamedDifferently", 400, {}, false, 400},
                      RootCase{"unreadableNamesAreEqual", 700, {}, false, 600},
                      RootCase{"canonicallyEquivalentNames", 900, {}, false, 800},
                      RootCase{"unknownProcess", 4242, {}, false, 4242},
                      RootCase{"unknownProcessWithResolver", 4242, {{4242, 300}}, true, 300}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Identity, WalkStopsAtTheThirtiethAncestor) {
    table->add(1000, 1, "deep");
    int32_t deepest = table->addChain(1000, 40, "deep");  // 1000 .. 1039
    table->parentQueries = table->nameQueries = 0;
    EXPECT_EQ(appRoot(deepest), deepest - 30);
    EXPECT_EQ(table->parentQueries, 30);
    EXPECT_EQ(table->nameQueries, 31);
}

TEST_F(Identity, ChainOfExactlyThirtyClimbsEndsBelowProcessOne) {
    table->add(2000, 1, "deep");
    int32_t deepest = table->addChain(2000, 31, "deep");  // 30 climbs reach 2000
    EXPECT_EQ(appRoot(deepest), 2000);
}

TEST_F(Identity, UnknownProcessHasNoParentNameOrAppName) {
    EXPECT_EQ(parent(4242), 0);
    EXPECT_EQ(processName(4242), "");
    EXPECT_EQ(appName(4242), "");
}

TEST_F(Identity, ProcessNameEndsAtFirstNulAndRepairsBytes) {
    table->add(10, 1, std::string("ab\0cd", 5));
    table->add(11, 1, "bad\xFFname");
    table->add(12, 1, std::string(300, 'x'));
    EXPECT_EQ(processName(10), "ab");
    EXPECT_EQ(processName(11), "bad\xEF\xBF\xBDname");
    EXPECT_EQ(processName(12), std::string(255, 'x'));
}

TEST_F(Identity, AppNameLowerCasesTheBundleIdentifierElseTheProcessName) {
    table->add(10, 1, "Firefox-ESR");
    table->add(11, 1, "\xC3\x89" "diteur");  // É
    table->add(12, 1, "Zoom");
    desktop->applications.push_back(FakeDesktop::app(10, "Org.Mozilla.FIREFOX", std::nullopt, false));
    desktop->applications.push_back(FakeDesktop::app(12, std::nullopt, "Zoom Meetings", false));
    EXPECT_EQ(appName(10), "org.mozilla.firefox");
    EXPECT_EQ(appName(11), "\xC3\xA9" "diteur");
    EXPECT_EQ(appName(12), "zoom");  // registered, but without an identifier
}

}  // namespace
}  // namespace quorvel
