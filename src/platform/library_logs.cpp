#include "platform/library_logs.h"

#include <glib.h>

namespace quorvel::platform {
namespace {

GLogWriterOutput dropped(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

}  // namespace

void routeLibraryLogs(bool debug) {
    // GLib's default writer prints debug and info messages on stdout, where
    // they would corrupt base64 or PCM output.
    g_log_writer_default_set_use_stderr(TRUE);
    g_log_set_writer_func(debug ? g_log_writer_default : dropped, nullptr, nullptr);
}

}  // namespace quorvel::platform
