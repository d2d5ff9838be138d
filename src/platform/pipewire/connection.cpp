#include "platform/pipewire/connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include <spa/utils/result.h>

#include "base/trace.h"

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
    reconnectTimer_ = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), &Connection::onReconnect, this);
    // Fails at once when no daemon listens: every read then fails fast
    // until a later attempt finds one.
    if (!connect()) scheduleReconnect(kReconnectInterval);
}

Connection::~Connection() {
    if (loop_) {
        {
            Lock lock(*this);
            lost_ = nullptr;
            made_ = nullptr;
            if (reconnectTimer_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), reconnectTimer_);
            reconnectTimer_ = nullptr;
            disconnect();
        }
        pw_thread_loop_stop(loop_);
    }
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
}

void Connection::setHandlers(std::function<void()> lost, std::function<void()> made) {
    lost_ = std::move(lost);
    made_ = std::move(made);
}

bool Connection::connect() {
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) return false;
    broken_ = false;
    lastDone_ = -1;
    pw_core_add_listener(core_, &coreListener_, &coreEvents(onDone, onError), this);
    return true;
}

void Connection::disconnect() {
    if (!core_) return;
    spa_hook_remove(&coreListener_);
    pw_core_disconnect(core_);
    core_ = nullptr;
}

void Connection::scheduleReconnect(std::chrono::nanoseconds delay) {
    if (!reconnectTimer_) return;
    timespec when{};
    auto nanoseconds = std::max<int64_t>(delay.count(), 1);
    when.tv_sec = time_t(nanoseconds / 1000000000);
    when.tv_nsec = long(nanoseconds % 1000000000);
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), reconnectTimer_, &when, nullptr, false);
}

// On the loop thread, which holds the lock while it dispatches.
void Connection::onReconnect(void* data, uint64_t) {
    auto* self = static_cast<Connection*>(data);
    if (self->connected()) return;
    if (self->core_) {
        trace("audio server connection lost");
        // Everything made on the old core goes before the core itself.
        if (self->lost_) self->lost_();
        self->disconnect();
    }
    if (!self->connect()) {
        self->scheduleReconnect(kReconnectInterval);
        return;
    }
    trace("audio server connected");
    if (self->made_) self->made_();
    self->signal();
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

void Connection::onError(void* data, uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<Connection*>(data);
    if (id == PW_ID_CORE)
        trace("audio server error " + std::to_string(res) + ": " + (message ? message : "no message"));
    // An error on the core itself means the connection is gone: it is made
    // again from a timer, outside the core's own event.
    if (id == PW_ID_CORE && (res == -EPIPE || res == -ECONNRESET || res == -ENOTCONN) && !self->broken_) {
        self->broken_ = true;
        self->scheduleReconnect(std::chrono::nanoseconds(1));
        self->signal();
    }
}

}  // namespace quorvel::platform::pipewire
