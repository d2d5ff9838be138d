// An Xlib display that never ends the process: Xlib's default handlers exit on
// a lost connection or a protocol error, which must not take the agent down.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace quorvel::platform::x11 {

class XlibDisplay {
public:
    XlibDisplay() = default;
    // Opens the display; check usable() afterwards.
    explicit XlibDisplay(const std::string& name);
    ~XlibDisplay();
    XlibDisplay(XlibDisplay&& other) noexcept;
    XlibDisplay& operator=(XlibDisplay&& other) noexcept;
    XlibDisplay(const XlibDisplay&) = delete;
    XlibDisplay& operator=(const XlibDisplay&) = delete;

    Display* get() const { return display_; }
    // Open, and the connection is neither lost nor closed by the server.
    bool usable() const;

private:
    struct State {
        bool lost = false;
    };
    void close();

    Display* display_ = nullptr;
    std::unique_ptr<State> state_ = std::make_unique<State>();
};

// Sets the LC_CTYPE that Xlib's text conversion needs (UTF-8), once.
void useUTF8CharacterType();

}  // namespace quorvel::platform::x11
