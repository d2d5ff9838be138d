#include "platform/browser/process_start.h"

#include <unistd.h>

#include "base/integer_text.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform::browser {
namespace {

constexpr size_t kStartTimeField = 19;  // field 22 of stat, counted from field 3
constexpr int64_t kNanosecond = 1'000'000'000;

int64_t nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * kNanosecond + time.tv_nsec; }

}  // namespace

std::optional<timespec> processStartTime(int32_t pid) {
    auto fields = linux_proc::statFieldsAfterName(pid);
    if (!fields || fields->size() <= kStartTimeField) return std::nullopt;
    auto ticks = parseUInt64((*fields)[kStartTimeField]);
    long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ticks || perSecond <= 0) return std::nullopt;
    // The kernel counts the start on the boot-time clock (suspend included);
    // the two clocks read together give the boot on the wall clock, finer
    // than /proc/stat's whole-second btime.
    timespec wall{}, sinceBoot{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
    int64_t started = nanoseconds(wall) - nanoseconds(sinceBoot) + int64_t(*ticks / uint64_t(perSecond)) * kNanosecond +
                      int64_t(*ticks % uint64_t(perSecond)) * kNanosecond / perSecond;
    return timespec{time_t(started / kNanosecond), long(started % kNanosecond)};
}

}  // namespace quorvel::platform::browser
