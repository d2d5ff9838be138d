#include "platform/x11/display_probe.h"

#include <X11/Xauth.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace quorvel::platform::x11 {
namespace {

constexpr std::string_view kCookieName = "MIT-MAGIC-COOKIE-1";
constexpr std::string_view kXdmName = "XDM-AUTHORIZATION-1";
constexpr int kFamilyLocal = 256;  // FamilyLocal in Xauth terms
constexpr int kReplyWaitMs = 2000;

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

struct AuthFree {
    void operator()(Xauth* auth) const { XauDisposeAuth(auth); }
};

// libxcb tries the abstract socket first, then the one in the file system.
bool connectLocal(Descriptor& socket, int display) {
    std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    for (bool abstract : {true, false}) {
        socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket.fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        if (::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), length) == 0) return true;
        ::close(socket.fd);
        socket.fd = -1;
    }
    return false;
}

void appendPadded(std::string& request, std::string_view bytes) {
    request.append(bytes);
    request.append((4 - bytes.size() % 4) % 4, '\0');
}

bool sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

DisplayAnswer probeDisplay(const std::string& displayName) {
    char* rawHost = nullptr;
    int display = 0, screen = 0;
    if (!xcb_parse_display(displayName.c_str(), &rawHost, &display, &screen)) return DisplayAnswer::unknown;
    std::unique_ptr<char, decltype(&std::free)> host(rawHost, &std::free);
    std::string_view hostName = host ? host.get() : "";
    if (!hostName.empty() && hostName != "unix") return DisplayAnswer::unknown;

    Descriptor socket;
    if (!connectLocal(socket, display)) return DisplayAnswer::unreachable;

    // The key libxcb would pick for a local connection.
    char machine[256] = {};
    if (::gethostname(machine, sizeof machine - 1) != 0) return DisplayAnswer::unknown;
    std::string number = std::to_string(display);
    char* names[] = {const_cast<char*>(kCookieName.data()), const_cast<char*>(kXdmName.data())};
    int nameLengths[] = {int(kCookieName.size()), int(kXdmName.size())};
    std::unique_ptr<Xauth, AuthFree> auth(XauGetBestAuthByAddr(
        kFamilyLocal, static_cast<unsigned short>(std::strlen(machine)), machine,
        static_cast<unsigned short>(number.size()), number.c_str(), 2, names, nameLengths));
    std::string_view authName, authData;
    if (auth) {
        authName = std::string_view(auth->name, auth->name_length);
        authData = std::string_view(auth->data, auth->data_length);
        // XDM keys are sealed with the time and our address: leave those to libxcb.
        if (authName != kCookieName) return DisplayAnswer::unknown;
    }

    // The set-up request: byte order, protocol 11.0, then the key.
    std::string request;
    auto put16 = [&request](uint16_t value) { request.append(reinterpret_cast<const char*>(&value), 2); };
    request.push_back(std::endian::native == std::endian::little ? 'l' : 'B');
    request.push_back('\0');
    put16(11);
    put16(0);
    put16(uint16_t(authName.size()));
    put16(uint16_t(authData.size()));
    put16(0);
    appendPadded(request, authName);
    appendPadded(request, authData);
    if (!sendAll(socket.fd, request)) return DisplayAnswer::unreachable;

    pollfd wait{socket.fd, POLLIN, 0};
    if (::poll(&wait, 1, kReplyWaitMs) <= 0) return DisplayAnswer::unknown;
    unsigned char status = 0;
    ssize_t got = ::recv(socket.fd, &status, 1, 0);
    if (got <= 0) return DisplayAnswer::unreachable;
    return status == 1 ? DisplayAnswer::accepted : DisplayAnswer::refused;
}

bool RefusalGate::mayConnect(const std::string& displayName) {
    if (!open()) return false;
    DisplayAnswer answer = probeDisplay(displayName);
    if (answer == DisplayAnswer::refused) refused();
    return answer == DisplayAnswer::accepted || answer == DisplayAnswer::unknown;
}

}  // namespace quorvel::platform::x11
