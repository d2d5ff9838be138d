#include <glib.h>
#include <gtest/gtest.h>

#include "platform/library_logs.h"
#include "unit/capture_output.h"

namespace quorvel {
namespace {

// GLib lets a process choose its log writer once: this is the one test that
// does, in its own process under ctest.
TEST(LibraryLogs, WithoutDebuggingNoLevelReachesStdoutOrStderr) {
    g_setenv("G_MESSAGES_DEBUG", "all", TRUE);  // as an owner's environment may carry it
    platform::routeLibraryLogs(false);
    testing::CapturedStderr err;
    std::string printed = testing::printedBy([] {
        g_debug("a debug message");
        g_info("an info message");
        g_message("a message");
        g_warning("a warning");
        g_log("GLib-GIO", G_LOG_LEVEL_DEBUG, "a library's debug message");
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace quorvel
