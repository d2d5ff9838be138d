#include "platform/x11/window_scan.h"

#include <xcb/res.h>

#include <algorithm>
#include <map>

#include "platform/x11/window_properties.h"
#include "platform/x11/window_title.h"

namespace quorvel::platform::x11 {
namespace {

constexpr uint32_t kTitleBytes = 1u << 16;
constexpr uint32_t kListBytes = 4096;
constexpr uint32_t kIconicState = 3;

bool contains(const std::vector<uint32_t>& values, xcb_atom_t atom) {
    return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

bool windowManagerRuns(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms) {
    auto check = readWindowList(connection, root, atoms.netSupportingWmCheck);
    if (!check || check->empty()) return false;
    // A stale check window left by a window manager that died does not point at itself.
    auto self = readWindowList(connection, (*check)[0], atoms.netSupportingWmCheck);
    return self && !self->empty() && (*self)[0] == (*check)[0];
}

// Without a window manager: the root's mapped, not override-redirect children.
std::vector<xcb_window_t> viewableChildren(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<xcb_window_t> windows;
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = 0; i < count; ++i) cookies.push_back(xcb_get_window_attributes(connection, children[i]));
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[size_t(i)], nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            windows.push_back(children[i]);
    }
    return windows;
}

struct Requests {
    xcb_get_property_cookie_t netWmName, wmName, netWmPid, netWmState, wmState, windowType, transientFor, wmClass;
    std::optional<xcb_res_query_client_ids_cookie_t> clientIds;
};

Requests sendRequests(xcb_connection_t* connection, const X11Connection& display, xcb_window_t window) {
    const Atoms& atoms = display.atoms();
    Requests requests{
        requestProperty(connection, window, atoms.netWmName, kTitleBytes),
        requestProperty(connection, window, XCB_ATOM_WM_NAME, kTitleBytes),
        requestProperty(connection, window, atoms.netWmPid, 4),
        requestProperty(connection, window, atoms.netWmState, kListBytes),
        requestProperty(connection, window, atoms.wmState, 8),
        requestProperty(connection, window, atoms.netWmWindowType, kListBytes),
        requestProperty(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, 4),
        requestProperty(connection, window, XCB_ATOM_WM_CLASS, kListBytes),
        std::nullopt,
    };
    if (display.hasResourceExtension()) {
        xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        requests.clientIds = xcb_res_query_client_ids(connection, 1, &wanted);
    }
    return requests;
}

// The pid the server knows for the client that made the window.
std::optional<int64_t> serverKnownPID(xcb_connection_t* connection, xcb_res_query_client_ids_cookie_t cookie) {
    XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(connection, cookie, nullptr));
    if (!reply) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        const auto& [clientId, length] = *it.data;
        if (!(clientId.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)) continue;
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        uint32_t pid = xcb_res_client_id_value_value(it.data)[0];
        if (pid > 0 && pid <= 0x7fffffff) return int64_t(pid);
    }
    return std::nullopt;
}

// Nothing when the window vanished while we asked.
std::optional<WindowFacts> collect(xcb_connection_t* connection, const X11Connection& display,
                                   CompoundTextDecoder& compoundText, xcb_window_t window, Requests& requests) {
    const Atoms& atoms = display.atoms();
    PropertyReply netWmName = takeProperty(connection, requests.netWmName);
    PropertyReply wmName = takeProperty(connection, requests.wmName);
    PropertyReply netWmPid = takeProperty(connection, requests.netWmPid);
    PropertyReply netWmState = takeProperty(connection, requests.netWmState);
    PropertyReply wmState = takeProperty(connection, requests.wmState);
    PropertyReply windowType = takeProperty(connection, requests.windowType);
    PropertyReply transientFor = takeProperty(connection, requests.transientFor);
    PropertyReply wmClass = takeProperty(connection, requests.wmClass);
    std::optional<int64_t> resourcePID;
    if (requests.clientIds) resourcePID = serverKnownPID(connection, *requests.clientIds);
    for (const PropertyReply* reply :
         {&netWmName, &wmName, &netWmPid, &netWmState, &wmState, &windowType, &transientFor, &wmClass})
        if (reply->windowGone) return std::nullopt;

    WindowFacts facts;
    facts.window = window;
    facts.ownerPID = resourcePID;
    if (!facts.ownerPID && netWmPid.value && netWmPid.value->type == XCB_ATOM_CARDINAL) {
        auto values = netWmPid.value->values32();
        if (!values.empty() && values[0] > 0 && values[0] <= 0x7fffffff) facts.ownerPID = int64_t(values[0]);
    }
    facts.title = windowTitle(netWmName.value, wmName.value, atoms, compoundText);

    std::vector<uint32_t> states = netWmState.value ? netWmState.value->values32() : std::vector<uint32_t>{};
    std::vector<uint32_t> types = windowType.value ? windowType.value->values32() : std::vector<uint32_t>{};
    std::vector<uint32_t> icccmState = wmState.value ? wmState.value->values32() : std::vector<uint32_t>{};
    facts.minimised = contains(states, atoms.netWmStateHidden) || (!icccmState.empty() && icccmState[0] == kIconicState);
    facts.desktopOrDock = contains(types, atoms.netWmWindowTypeDesktop) || contains(types, atoms.netWmWindowTypeDock);
    bool normal = contains(types, atoms.netWmWindowTypeNormal) || (types.empty() && !transientFor.value);
    facts.regular = normal && !contains(states, atoms.netWmStateSkipTaskbar);

    if (wmClass.value && wmClass.value->format == 8) {
        // Two NUL-terminated strings: instance, then class.
        const std::string& bytes = wmClass.value->bytes;
        size_t split = bytes.find('\0');
        facts.wmClassInstance = bytes.substr(0, split);
        if (split != std::string::npos) {
            std::string rest = bytes.substr(split + 1);
            facts.wmClassName = rest.substr(0, rest.find('\0'));
        }
    }
    return facts;
}

}  // namespace

std::optional<DisplayWindows> scanDisplay(X11Connection& display, CompoundTextDecoder& compoundText) {
    xcb_connection_t* connection = display.get();
    if (!connection) return std::nullopt;
    const Atoms& atoms = display.atoms();
    xcb_window_t root = display.root();

    // The window manager's list and its stacking order name the same windows;
    // without a window manager there is no managed list, and the root's
    // viewable children are what shows.
    std::vector<xcb_window_t> clientList;
    std::optional<std::vector<xcb_window_t>> stacked;
    if (windowManagerRuns(connection, root, atoms)) {
        auto managed = readWindowList(connection, root, atoms.netClientList);
        clientList = managed.value_or(std::vector<xcb_window_t>{});
        stacked = readWindowList(connection, root, atoms.netClientListStacking);
        if (!stacked) stacked = std::move(managed);
    }
    std::vector<xcb_window_t> stacking = stacked ? std::move(*stacked) : viewableChildren(connection, root);
    // Both lists run bottom to top; report the front-most window first.
    std::reverse(stacking.begin(), stacking.end());

    // Every window's properties once, all requests out before any reply is taken.
    std::vector<xcb_window_t> windows = stacking;
    for (xcb_window_t window : clientList)
        if (std::find(stacking.begin(), stacking.end(), window) == stacking.end()) windows.push_back(window);
    std::vector<Requests> requests;
    requests.reserve(windows.size());
    for (xcb_window_t window : windows) requests.push_back(sendRequests(connection, display, window));
    std::map<xcb_window_t, WindowFacts> facts;
    for (size_t i = 0; i < windows.size(); ++i)
        if (auto collected = collect(connection, display, compoundText, windows[i], requests[i]))
            facts.emplace(windows[i], std::move(*collected));
    if (xcb_connection_has_error(connection)) return std::nullopt;

    DisplayWindows result;
    for (xcb_window_t window : clientList)
        if (auto found = facts.find(window); found != facts.end()) result.managed.push_back(found->second);
    for (xcb_window_t window : stacking) {
        auto found = facts.find(window);
        if (found == facts.end() || found->second.minimised || found->second.desktopOrDock) continue;
        result.onScreen.push_back(found->second);
    }
    return result;
}

std::optional<std::vector<WindowFacts>> scanWindows(X11Connection& display, CompoundTextDecoder& compoundText,
                                                    WindowSource source) {
    auto windows = scanDisplay(display, compoundText);
    if (!windows) return std::nullopt;
    return source == WindowSource::onScreen ? std::move(windows->onScreen) : std::move(windows->managed);
}

}  // namespace quorvel::platform::x11
