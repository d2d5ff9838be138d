// A process's start time, read on every look at every process: the quick
// reader agrees with the whole stat record, whatever the process's name.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>

#include "base/integer_text.h"
#include "platform/linux/proc_files.h"

namespace quorvel::testing {
namespace {

using namespace platform::linux_proc;

std::optional<unsigned long long> fromWholeRecord(int32_t pid) {
    auto fields = statFieldsAfterName(pid);
    if (!fields || fields->size() <= 19) return std::nullopt;
    auto value = parseUInt64((*fields)[19]);
    return value ? std::optional<unsigned long long>(*value) : std::nullopt;
}

TEST(StartTime, AgreesWithTheWholeStatRecordWhateverTheName) {
    char saved[17] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, saved), 0);
    for (const char* name : {"plain", "a) 1 2 (b", ") ) )", "with space"}) {
        ASSERT_EQ(prctl(PR_SET_NAME, name), 0);
        auto started = startTimeOf(getpid());
        ASSERT_TRUE(started) << name;
        EXPECT_EQ(started, fromWholeRecord(getpid())) << name;
    }
    prctl(PR_SET_NAME, saved);
    EXPECT_EQ(startTimeOf(1), fromWholeRecord(1));
    EXPECT_EQ(startTimeOf(0), std::nullopt);
    EXPECT_EQ(startTimeOf(0x7ffffff0), std::nullopt);
}

}  // namespace
}  // namespace quorvel::testing
