#include "platform/x11/xlib_display.h"

#include <clocale>
#include <mutex>

namespace quorvel::platform::x11 {
namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }
int ignoreIOError(Display*) { return 0; }

void markLost(Display*, void* state) { static_cast<bool*>(state)[0] = true; }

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

void XlibDisplay::close() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
}

}  // namespace quorvel::platform::x11
