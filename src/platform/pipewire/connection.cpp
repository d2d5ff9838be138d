#include "platform/pipewire/connection.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <spa/utils/result.h>

namespace quorvel::platform::pipewire {
namespace {

const pw_core_events& coreEvents(void (*done)(void*, uint32_t, int),
                                 void (*error)(void*, uint32_t, int, int, const char*)) {
    static pw_core_events events = [&] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = done;
        e.error = error;
        return e;
    }();
    return events;
}

// Sequence numbers come back as async results; their low bits count up.
int sequenceOf(int seq) { return SPA_RESULT_ASYNC_SEQ(seq); }

}  // namespace

Connection::Connection() {
    pw_init(nullptr, nullptr);
    // Standard error carries only our error report and trace lines; the
    // library's own warnings stay off unless a developer asks for them.
    if (!std::getenv("PIPEWIRE_DEBUG")) pw_log_set_level(SPA_LOG_LEVEL_NONE);
    loop_ = pw_thread_loop_new("quorvel-pipewire", nullptr);
    if (!loop_) return;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) return;
    Lock lock(*this);
    // Fails at once when no daemon listens: every read then fails fast.
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_) pw_core_add_listener(core_, &coreListener_, &coreEvents(onDone, onError), this);
}

Connection::~Connection() {
    if (loop_) {
        {
            Lock lock(*this);
            if (core_) {
                spa_hook_remove(&coreListener_);
                pw_core_disconnect(core_);
                core_ = nullptr;
            }
        }
        pw_thread_loop_stop(loop_);
    }
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
}

timespec Connection::deadlineIn(std::chrono::milliseconds timeout) const {
    timespec deadline{};
    pw_thread_loop_get_time(loop_, &deadline, int64_t(timeout.count()) * SPA_NSEC_PER_MSEC);
    return deadline;
}

bool Connection::waitUntil(const timespec& deadline) {
    timespec copy = deadline;
    return pw_thread_loop_timed_wait_full(loop_, &copy) == 0;
}

bool Connection::roundTrip(std::chrono::milliseconds timeout) {
    if (!connected()) return false;
    int seq = pw_core_sync(core_, PW_ID_CORE, 0);
    if (seq < 0) return false;
    timespec deadline = deadlineIn(timeout);
    while (connected() && (lastDone_ < 0 || sequenceOf(lastDone_) < sequenceOf(seq)))
        if (!waitUntil(deadline)) return false;
    return connected();
}

void Connection::onDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<Connection*>(data);
    if (id != PW_ID_CORE) return;
    self->lastDone_ = seq;
    self->signal();
}

void Connection::onError(void* data, uint32_t id, int, int res, const char*) {
    auto* self = static_cast<Connection*>(data);
    // An error on the core itself means the connection is gone.
    if (id == PW_ID_CORE && res == -EPIPE) {
        self->broken_ = true;
        self->signal();
    }
}

}  // namespace quorvel::platform::pipewire
