#include "platform/main_loop.h"

#include <glib.h>

#include <memory>

namespace quorvel::platform {

void runMainLoop() {
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                   &g_main_loop_unref);
    g_main_loop_run(loop.get());
}

}  // namespace quorvel::platform
