// recorder_window: one process that records from the default microphone and
// shows a titled X window, for end-to-end tests of the activity reports.
//
//   recorder_window [--title=TEXT] [--play] [--no-record]
//
//   --title=TEXT  show a top-level X window titled TEXT (_NET_WM_NAME as
//                 UTF-8, WM_NAME, _NET_WM_PID, WM_CLASS recorder_window);
//                 without it no window is shown
//   --play        also play a quiet 440 Hz tone to the default output
//   --no-record   do not record (a window-only or play-only client)
//
// Prints "window" once its window is mapped, "recording" once the capture
// stream runs and "playing" once the tone runs, one line each, flushed.
// Runs until its standard input closes or it gets SIGTERM/SIGINT; exits 1
// when the X display or the audio server cannot be reached.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kRate = 48000;

struct Loop {
    pw_main_loop* main = nullptr;
    int status = 0;
};

struct Stream {
    Loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    const char* readyWord = "";
    bool announced = false;
    double phase = 0;
};

void announce(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<Stream*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
        std::fprintf(stderr, "recorder_window: stream failed: %s\n", error ? error : "");
        self->loop->status = 1;
        pw_main_loop_quit(self->loop->main);
        return;
    }
    if (state == PW_STREAM_STATE_STREAMING && !self->announced) {
        self->announced = true;
        announce(self->readyWord);
    }
}

void onCapture(void* data) {
    auto* self = static_cast<Stream*>(data);
    if (pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream)) pw_stream_queue_buffer(self->stream, buffer);
}

void onPlayback(void* data) {
    auto* self = static_cast<Stream*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream);
    if (!buffer) return;
    spa_data& block = buffer->buffer->datas[0];
    auto* samples = static_cast<float*>(block.data);
    if (!samples) {
        pw_stream_queue_buffer(self->stream, buffer);
        return;
    }
    uint32_t frames = block.maxsize / sizeof(float);
    if (buffer->requested && buffer->requested < frames) frames = uint32_t(buffer->requested);
    for (uint32_t i = 0; i < frames; ++i) {
        samples[i] = float(0.2 * std::sin(self->phase));
        self->phase += 2 * M_PI * 440.0 / kRate;
        if (self->phase > 2 * M_PI) self->phase -= 2 * M_PI;
    }
    block.chunk->offset = 0;
    block.chunk->stride = sizeof(float);
    block.chunk->size = frames * sizeof(float);
    pw_stream_queue_buffer(self->stream, buffer);
}

const pw_stream_events kCaptureEvents = {
    .version = PW_VERSION_STREAM_EVENTS, .state_changed = onStateChanged, .process = onCapture};
const pw_stream_events kPlaybackEvents = {
    .version = PW_VERSION_STREAM_EVENTS, .state_changed = onStateChanged, .process = onPlayback};

bool startStream(pw_loop* loop, Stream& self, bool capture) {
    pw_properties* properties =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, capture ? "Capture" : "Playback",
                          PW_KEY_MEDIA_ROLE, capture ? "Communication" : "Music", nullptr);
    self.readyWord = capture ? "recording" : "playing";
    self.stream = pw_stream_new_simple(loop, capture ? "recorder_window capture" : "recorder_window tone", properties,
                                       capture ? &kCaptureEvents : &kPlaybackEvents, &self);
    if (!self.stream) return false;
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = kRate;
    info.channels = 1;
    info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    return pw_stream_connect(self.stream, capture ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_ID_ANY,
                             pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                             PW_STREAM_FLAG_RT_PROCESS),
                             params, 1) == 0;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

bool showWindow(xcb_connection_t* connection, const std::string& title) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return false;
    xcb_window_t window = xcb_generate_id(connection);
    uint32_t values[] = {screen->white_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 240, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_NAME"), utf8, 8,
                        uint32_t(title.size()), title.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, utf8, 8, uint32_t(title.size()),
                        title.data());
    uint32_t pid = uint32_t(getpid());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    static const char wmClass[] = "recorder_window\0RecorderWindow";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof wmClass, wmClass);
    xcb_map_window(connection, window);
    xcb_get_input_focus_reply_t* sync =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(sync);
    return !xcb_connection_has_error(connection);
}

void onInput(void* data, int fd, uint32_t mask) {
    char buffer[4096];
    ssize_t n = (mask & SPA_IO_IN) ? ::read(fd, buffer, sizeof buffer) : 0;
    if (n <= 0) pw_main_loop_quit(static_cast<Loop*>(data)->main);
}

void onSignal(void* data, int) { pw_main_loop_quit(static_cast<Loop*>(data)->main); }

}  // namespace

int main(int argc, char** argv) {
    std::string title;
    bool withWindow = false, play = false, record = true;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--title=", 0) == 0) {
            title = argument.substr(8);
            withWindow = true;
        } else if (argument == "--play") {
            play = true;
        } else if (argument == "--no-record") {
            record = false;
        } else {
            std::fprintf(stderr, "recorder_window: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    xcb_connection_t* connection = nullptr;
    if (withWindow) {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) || !showWindow(connection, title)) {
            std::fprintf(stderr, "recorder_window: no X display\n");
            xcb_disconnect(connection);
            return 1;
        }
        announce("window");
    }

    pw_init(&argc, &argv);
    Loop loop;
    loop.main = pw_main_loop_new(nullptr);
    pw_loop* core = pw_main_loop_get_loop(loop.main);
    pw_loop_add_io(core, STDIN_FILENO, SPA_IO_IN | SPA_IO_HUP | SPA_IO_ERR, false, onInput, &loop);
    pw_loop_add_signal(core, SIGTERM, onSignal, &loop);
    pw_loop_add_signal(core, SIGINT, onSignal, &loop);

    Stream capture, tone;
    capture.loop = tone.loop = &loop;
    int status = 0;
    if ((record && !startStream(core, capture, true)) || (play && !startStream(core, tone, false))) {
        std::fprintf(stderr, "recorder_window: no audio server\n");
        status = 1;
    } else {
        pw_main_loop_run(loop.main);
        status = loop.status;
    }
    if (capture.stream) pw_stream_destroy(capture.stream);
    if (tone.stream) pw_stream_destroy(tone.stream);
    pw_main_loop_destroy(loop.main);
    pw_deinit();
    if (connection) xcb_disconnect(connection);
    return status;
}
