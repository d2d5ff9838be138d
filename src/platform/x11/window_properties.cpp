#include "platform/x11/window_properties.h"

#include <cstring>

namespace quorvel::platform::x11 {

std::vector<uint32_t> RawProperty::values32() const {
    std::vector<uint32_t> values;
    if (format != 32) return values;
    values.resize(bytes.size() / sizeof(uint32_t));
    if (values.empty()) return values;
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(uint32_t));
    return values;
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                          uint32_t maxBytes) {
    return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, (maxBytes + 3) / 4);
}

PropertyReply takeProperty(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    PropertyReply result;
    xcb_generic_error_t* rawError = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &rawError));
    XcbError error(rawError);
    if (!reply) {
        // Any error (or a lost connection) leaves the window out.
        result.windowGone = true;
        return result;
    }
    if (reply->type == XCB_ATOM_NONE) return result;
    int length = xcb_get_property_value_length(reply.get());
    if (length < 0) length = 0;
    RawProperty property;
    property.type = reply->type;
    property.format = reply->format;
    property.bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())), size_t(length));
    result.value = std::move(property);
    return result;
}

std::optional<std::vector<xcb_window_t>> readWindowList(xcb_connection_t* connection, xcb_window_t root,
                                                        xcb_atom_t property) {
    PropertyReply reply = takeProperty(connection, requestProperty(connection, root, property, 1u << 20));
    if (reply.windowGone || !reply.value || reply.value->type != XCB_ATOM_WINDOW) return std::nullopt;
    std::vector<uint32_t> values = reply.value->values32();
    return std::vector<xcb_window_t>(values.begin(), values.end());
}

}  // namespace quorvel::platform::x11
