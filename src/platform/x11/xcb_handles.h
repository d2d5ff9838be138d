// Owning handles for xcb connections and the malloc'd replies and errors xcb
// hands back.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace quorvel::platform::x11 {

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;
using XcbError = XcbReply<xcb_generic_error_t>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

}  // namespace quorvel::platform::x11
