#include "platform/x11/x11_connection.h"

#include <xcb/res.h>

#include <cstdlib>

namespace quorvel::platform::x11 {

X11Connection::X11Connection(std::optional<std::string> displayName) : displayName_(std::move(displayName)) {}

std::string X11Connection::displayName() const {
    if (displayName_) return *displayName_;
    const char* fromEnvironment = std::getenv("DISPLAY");
    return fromEnvironment ? fromEnvironment : "";
}

xcb_connection_t* X11Connection::get() {
    if (connection_ && !xcb_connection_has_error(connection_.get())) return connection_.get();
    connection_.reset();
    if (!connect()) {
        connection_.reset();
        return nullptr;
    }
    return connection_.get();
}

bool X11Connection::connect() {
    std::string name = displayName();
    if (name.empty() || !gate_.mayConnect(name)) return false;
    int screenNumber = 0;
    connection_.reset(xcb_connect(name.c_str(), &screenNumber));
    if (!connection_ || xcb_connection_has_error(connection_.get())) {
        gate_.refused();
        return false;
    }

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return false;
    root_ = screens.data->root;

    atoms_ = Atoms{};
    if (!internAtoms(connection_.get(), atoms_)) return false;

    // Client ids (and with them real pids) need X-Resource 1.2.
    hasResource_ = false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_.get(), &xcb_res_id);
    if (extension && extension->present) {
        XcbReply<xcb_res_query_version_reply_t> version(xcb_res_query_version_reply(
            connection_.get(), xcb_res_query_version(connection_.get(), 1, 2), nullptr));
        hasResource_ = version && (version->server_major > 1 ||
                                   (version->server_major == 1 && version->server_minor >= 2));
    }
    return !xcb_connection_has_error(connection_.get());
}

}  // namespace quorvel::platform::x11
