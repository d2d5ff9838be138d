#include "platform/pipewire/tap_connection.h"

#include <spa/utils/result.h>

#include <cstdlib>
#include <ctime>

namespace quorvel::platform::pipewire {
namespace {

const pw_core_events kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    return events;
}();

}  // namespace

TapConnection::TapConnection() {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("quorvel-tap", nullptr);
    if (!loop_) return;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) return;
    Lock lock(*this);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) return;
    static pw_core_events events = [] {
        pw_core_events e = kCoreEvents;
        e.info = &TapConnection::onInfo;
        e.done = &TapConnection::onDone;
        e.error = &TapConnection::onError;
        return e;
    }();
    pw_core_add_listener(core_, &coreListener_, &events, this);
    if (!roundTrip()) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
}

TapConnection::~TapConnection() {
    if (loop_) pw_thread_loop_stop(loop_);
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
    }
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
}

bool TapConnection::roundTrip(int timeoutMs) {
    if (!core_ || broken_) return false;
    pendingSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
    timespec until{};
    pw_thread_loop_get_time(loop_, &until, int64_t(timeoutMs) * SPA_NSEC_PER_MSEC);
    while (pendingSeq_ != -1 && !broken_) {
        if (pw_thread_loop_timed_wait_full(loop_, &until) != 0) return false;
    }
    return !broken_;
}

void TapConnection::onInfo(void* data, const pw_core_info* info) {
    auto* self = static_cast<TapConnection*>(data);
    if (!info->props) return;
    if (const char* rate = spa_dict_lookup(info->props, "default.clock.rate")) {
        long value = std::strtol(rate, nullptr, 10);
        if (value > 0) self->clockRate_ = uint32_t(value);
    }
}

void TapConnection::onDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<TapConnection*>(data);
    if (id == PW_ID_CORE && seq == self->pendingSeq_) {
        self->pendingSeq_ = -1;
        pw_thread_loop_signal(self->loop_, false);
    }
}

void TapConnection::onError(void* data, uint32_t id, int, int res, const char*) {
    auto* self = static_cast<TapConnection*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        self->broken_ = true;
        pw_thread_loop_signal(self->loop_, false);
    }
}

}  // namespace quorvel::platform::pipewire
