#include "platform/x11/xlib_display.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <clocale>
#include <mutex>

namespace quorvel::platform::x11 {
namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }
int ignoreIOError(Display*) { return 0; }

void markLost(Display*, void* state) { static_cast<bool*>(state)[0] = true; }

// The server closed its end (it died or dropped us): seen on the socket
// without a request, so Xlib's error path is never entered.
bool peerClosed(Display* display) {
    pollfd socket{ConnectionNumber(display), POLLIN | POLLRDHUP, 0};
    if (::poll(&socket, 1, 0) <= 0) return false;
    if (socket.revents & (POLLHUP | POLLERR | POLLRDHUP)) return true;
    char byte;
    return ::recv(socket.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void installQuietHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetErrorHandler(ignoreError);
        XSetIOErrorHandler(ignoreIOError);
    });
}

}  // namespace

void useUTF8CharacterType() {
    static std::once_flag once;
    // A fixed UTF-8 character type rather than the user's: Xlib converts
    // into it, and a Turkish or Lithuanian one would change lower-casing.
    std::call_once(once, [] {
        if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
    });
}

XlibDisplay::XlibDisplay(const std::string& name) {
    installQuietHandlers();
    display_ = XOpenDisplay(name.c_str());
    if (display_) XSetIOErrorExitHandler(display_, markLost, &state_->lost);
}

XlibDisplay::~XlibDisplay() { close(); }

XlibDisplay::XlibDisplay(XlibDisplay&& other) noexcept
    : display_(other.display_), state_(std::move(other.state_)) {
    other.display_ = nullptr;
    other.state_ = std::make_unique<State>();
}

XlibDisplay& XlibDisplay::operator=(XlibDisplay&& other) noexcept {
    if (this != &other) {
        close();
        display_ = other.display_;
        state_ = std::move(other.state_);
        other.display_ = nullptr;
        other.state_ = std::make_unique<State>();
    }
    return *this;
}

bool XlibDisplay::usable() const { return display_ && !state_->lost && !peerClosed(display_); }

void XlibDisplay::close() {
    if (!display_) return;
    if (state_->lost || peerClosed(display_)) {
        // Xlib's I/O error path releases the display lock and, once our exit
        // handler returns, the request that met the error releases it again:
        // no request may touch a dead connection, XCloseDisplay's own sync
        // included. Only the socket is given back; the Display's few
        // kilobytes stay, once per lost server.
        ::close(ConnectionNumber(display_));
    } else {
        XCloseDisplay(display_);
    }
    display_ = nullptr;
}

}  // namespace quorvel::platform::x11
