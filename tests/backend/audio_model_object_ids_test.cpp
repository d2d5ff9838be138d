// The ids the PipeWire backend hands out: stable while an object lives,
// released when it is gone, never handed out twice.
#include <gtest/gtest.h>

#include <set>

#include "platform/linux/audio_model/object_ids.h"

namespace quorvel::testing {
namespace {

using platform::audio_model::ObjectIds;

TEST(PipeWireObjectIds, GoneObjectsAreForgottenAndTheirNumbersNeverComeBack) {
    ObjectIds ids;
    auto kept = ids.idFor(ObjectIds::Kind::process, 100);
    auto gone = ids.idFor(ObjectIds::Kind::process, 200);
    auto node = ids.idFor(ObjectIds::Kind::node, 200);  // the same key in another kind

    ids.keepOnly(ObjectIds::Kind::process, {100});
    EXPECT_EQ(ids.idFor(ObjectIds::Kind::process, 100), kept) << "a live object keeps its id";
    EXPECT_FALSE(ids.keyOf(gone).has_value()) << "a gone object's id answers nothing";
    EXPECT_EQ(ids.keyOf(node)->first, ObjectIds::Kind::node) << "other kinds are untouched";

    auto back = ids.idFor(ObjectIds::Kind::process, 200);
    EXPECT_NE(back, gone) << "an id once handed out is never reused";
    EXPECT_GT(back, node);
}

TEST(PipeWireObjectIds, ShortLivedObjectsDoNotAccumulate) {
    ObjectIds ids;
    ids.idFor(ObjectIds::Kind::process, 1);
    for (uint64_t pid = 2; pid < 2002; ++pid) {
        ids.idFor(ObjectIds::Kind::process, pid);
        ids.keepOnly(ObjectIds::Kind::process, {1});
    }
    EXPECT_EQ(ids.size(), 1u);
}

// Taps and aggregate devices take their ids from the same allocator as
// devices and processes: an id names one kind only, and a released one is
// never handed out again. Forgetting every node (a new daemon) leaves them be.
TEST(PipeWireObjectIds, AllocatedIdsShareTheNumberSpaceAndOutliveForgottenNodes) {
    ObjectIds ids;
    auto node = ids.idFor(ObjectIds::Kind::node, 7);
    auto tap = ids.allocate(ObjectIds::Kind::tap);
    auto aggregate = ids.allocate(ObjectIds::Kind::aggregate);
    auto process = ids.idFor(ObjectIds::Kind::process, uint64_t(tap));  // a pid equal to the tap's id
    EXPECT_EQ(std::set<platform::AudioObjectID>({node, tap, aggregate, process}).size(), 4u);
    EXPECT_EQ(ids.kindOf(tap), ObjectIds::Kind::tap);
    EXPECT_EQ(ids.kindOf(aggregate), ObjectIds::Kind::aggregate);
    EXPECT_EQ(ids.kindOf(process), ObjectIds::Kind::process);

    ids.keepOnly(ObjectIds::Kind::node, {});
    EXPECT_FALSE(ids.kindOf(node).has_value());
    EXPECT_EQ(ids.kindOf(tap), ObjectIds::Kind::tap);
    EXPECT_EQ(ids.kindOf(aggregate), ObjectIds::Kind::aggregate);

    ids.release(tap);
    EXPECT_FALSE(ids.kindOf(tap).has_value());
    EXPECT_EQ(ids.kindOf(process), ObjectIds::Kind::process) << "releasing a tap leaves a same-numbered key alone";
    EXPECT_GT(ids.allocate(ObjectIds::Kind::tap), process);
    EXPECT_NE(ids.idFor(ObjectIds::Kind::node, 7), node) << "a node seen again after being forgotten gets a new id";
}

}  // namespace
}  // namespace quorvel::testing
