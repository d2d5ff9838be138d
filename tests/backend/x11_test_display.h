// Makes top-level windows with chosen properties on the test session's X
// display, for the desktop backend's tests.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel::testing {

class TestDisplay {
public:
    explicit TestDisplay(const char* name = nullptr) : connection_(xcb_connect(name, nullptr)) {
        if (ok()) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~TestDisplay() { xcb_disconnect(connection_); }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection_); }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // An unmapped top-level window; set its properties, then map() it.
    xcb_window_t create(bool overrideRedirect = false) {
        xcb_window_t window = xcb_generate_id(connection_);
        uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 100, 60, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        return window;
    }

    void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& bytes) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8, uint32_t(bytes.size()),
                            bytes.data());
    }
    void setText(xcb_window_t window, const std::string& property, const std::string& type,
                 const std::string& bytes) {
        setText(window, atom(property), atom(type), bytes);
    }
    void setValues(xcb_window_t window, const std::string& property, xcb_atom_t type,
                   const std::vector<uint32_t>& values) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            uint32_t(values.size()), values.data());
    }
    void setAtoms(xcb_window_t window, const std::string& property, const std::vector<std::string>& names) {
        std::vector<uint32_t> atoms;
        for (const auto& name : names) atoms.push_back(atom(name));
        setValues(window, property, XCB_ATOM_ATOM, atoms);
    }

    void map(xcb_window_t window) {
        xcb_map_window(connection_, window);
        sync();
    }
    void destroy(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        sync();
    }
    // Asks the window manager to iconify the window (ICCCM WM_CHANGE_STATE).
    void minimise(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_CHANGE_STATE");
        event.data.data32[0] = 3;  // IconicState
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        sync();
    }
    // True once the window manager lists the window in _NET_CLIENT_LIST.
    bool managed(xcb_window_t window) {
        xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        bool found = false;
        if (reply) {
            auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t));
            for (int i = 0; i < count; ++i) found = found || windows[i] == window;
        }
        std::free(reply);
        return found;
    }
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

// One connection for the whole test program: a new connection would reuse the
// window ids of a closed one, and the window manager, still busy forgetting
// the old window, would then act on the new one.
inline TestDisplay& sessionDisplay() {
    static TestDisplay display;
    return display;
}

}  // namespace quorvel::testing
