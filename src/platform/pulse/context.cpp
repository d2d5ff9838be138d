#include "platform/pulse/context.h"

#include <pulse/timeval.h>

#include <cstdlib>
#include <string>

namespace quorvel::platform::pulse {
namespace {

timeval after(std::chrono::milliseconds delay) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(delay.count()) * PA_USEC_PER_MSEC);
    return when;
}

// A deadline on the loop: wakes the waiters when it passes.
struct Alarm {
    bool rang = false;
    pa_threaded_mainloop* loop = nullptr;
    static void ring(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        auto* alarm = static_cast<Alarm*>(data);
        alarm->rang = true;
        pa_threaded_mainloop_signal(alarm->loop, 0);
    }
};

}  // namespace

Context::Context() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    pa_threaded_mainloop_set_name(loop_, "quorvel-pulse");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return;
    }
    Lock lock(*this);
    if (!connect()) {
        scheduleReconnect(kReconnectInterval);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + kFirstConnectWait;
    while (context_ && !ready_) {
        auto state = pa_context_get_state(context_);
        if (!PA_CONTEXT_IS_GOOD(state)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFor(left)) break;
    }
}

Context::~Context() {
    if (!loop_) return;
    {
        Lock lock(*this);
        close();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

void Context::close() {
    lost_ = nullptr;
    made_ = nullptr;
    if (reconnectTimer_) api()->time_free(reconnectTimer_);
    reconnectTimer_ = nullptr;
    disconnect();
}

void Context::setHandlers(std::function<void()> lost, std::function<void()> made) {
    lost_ = std::move(lost);
    made_ = std::move(made);
}

bool Context::connect() {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "quorvel-audio");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "quorvel-audio");
    context_ = pa_context_new_with_proplist(api(), "quorvel-audio", properties);
    pa_proplist_free(properties);
    if (!context_) return false;
    pa_context_set_state_callback(context_, &Context::onState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    return true;
}

void Context::disconnect() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    ready_ = false;
}

void Context::scheduleReconnect(std::chrono::milliseconds delay) {
    timeval when = after(delay);
    if (reconnectTimer_)
        api()->time_restart(reconnectTimer_, &when);
    else
        reconnectTimer_ = api()->time_new(api(), &when, &Context::onReconnect, this);
}

void Context::onReconnect(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* self = static_cast<Context*>(data);
    if (self->context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context_))) return;
    self->disconnect();
    if (!self->connect()) self->scheduleReconnect(kReconnectInterval);
}

void Context::onState(pa_context* context, void* data) {
    auto* self = static_cast<Context*>(data);
    if (context != self->context_) return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->ready_ = true;
        if (self->made_) self->made_();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        bool wasReady = self->ready_;
        self->ready_ = false;
        if (wasReady && self->lost_) self->lost_();
        // A server that was there is looked for again at once; one that never answered, at the interval.
        self->scheduleReconnect(wasReady ? std::chrono::milliseconds(0) : kReconnectInterval);
        break;
    }
    default:
        break;
    }
    self->signal();
}

bool Context::waitFor(std::chrono::milliseconds timeout) {
    Alarm alarm{false, loop_};
    timeval when = after(timeout);
    pa_time_event* event = api()->time_new(api(), &when, &Alarm::ring, &alarm);
    pa_threaded_mainloop_wait(loop_);
    api()->time_free(event);
    return !alarm.rang;
}

bool Context::wait(pa_operation* operation, std::chrono::milliseconds timeout) {
    if (!operation) return false;
    Alarm alarm{false, loop_};
    timeval when = after(timeout);
    pa_time_event* event = api()->time_new(api(), &when, &Alarm::ring, &alarm);
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !alarm.rang && connected())
        pa_threaded_mainloop_wait(loop_);
    api()->time_free(event);
    bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

}  // namespace quorvel::platform::pulse
