// The ids the PipeWire backend hands out: stable while an object lives,
// released when it is gone, never handed out twice.
#include <gtest/gtest.h>

#include "platform/pipewire/object_ids.h"

namespace quorvel::testing {
namespace {

using platform::pipewire::ObjectIds;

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

}  // namespace
}  // namespace quorvel::testing
