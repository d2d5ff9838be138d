// Windows from Hyprland: the clients answer, where the socket lives, and the
// request over a stand-in socket that answers as Hyprland does (read the
// request, write the JSON, close) or never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/hyprland/hyprland_clients.h"
#include "platform/hyprland/hyprland_windows.h"

namespace quorvel::testing {
namespace {

using platform::NativeWindow;

// Cut down from a Hyprland 0.4x answer.
const char* kClients = R"([
  {"address":"0x1","mapped":true,"hidden":false,"workspace":{"id":1,"name":"1"},"class":"org.example.Meet",
   "title":"Standup \"call\" \u00e9","pid":700,"xwayland":false},
  {"address":"0x2","mapped":true,"hidden":false,"workspace":{"id":-98,"name":"special:magic"},"class":"notes",
   "title":"Scratch","pid":701,"xwayland":false},
  {"address":"0x3","mapped":false,"hidden":false,"workspace":{"id":1,"name":"1"},"class":"x","title":"Unmapped","pid":702},
  {"address":"0x4","mapped":true,"hidden":true,"workspace":{"id":1,"name":"1"},"class":"x","title":"Grouped","pid":703},
  {"address":"0x5","mapped":true,"hidden":false,"workspace":{"id":2,"name":"2"},"class":"Recorder","title":"Rec",
   "pid":800,"xwayland":true},
  {"address":"0x6","title":"No pid"}])";

TEST(HyprlandClients, VisibleWindowsInOrder) {
    auto windows = platform::hyprland::clientWindows(kClients);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0].ownerPID, 700);
    EXPECT_EQ((*windows)[0].appId, "org.example.Meet");
    EXPECT_EQ((*windows)[0].title, "Standup \"call\" é");
    EXPECT_FALSE((*windows)[0].xwayland);
    EXPECT_EQ((*windows)[1].ownerPID, 800);
    EXPECT_TRUE((*windows)[1].xwayland);
    EXPECT_EQ(platform::hyprland::clientWindows("{\"not\":\"a list\"}"), std::nullopt);
    EXPECT_EQ(platform::hyprland::clientWindows("unknown request"), std::nullopt);
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quorvel-hypr.XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A listening socket at `path`; closed on destruction.
class Listener {
public:
    explicit Listener(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

TEST(HyprlandSocket, FoundUnderTheRuntimeFolderElseRefused) {
    TempDir runtime;
    std::filesystem::create_directories(runtime.path() + "/hypr/abc_123");
    Listener listener(runtime.path() + "/hypr/abc_123/.socket.sock");
    ASSERT_GE(listener.fd(), 0);
    EXPECT_EQ(platform::hyprland::requestSocket(runtime.path(), "abc_123"),
              runtime.path() + "/hypr/abc_123/.socket.sock");
    EXPECT_EQ(platform::hyprland::requestSocket(runtime.path(), "other"), std::nullopt);
    EXPECT_EQ(platform::hyprland::requestSocket(runtime.path(), "../hypr/abc_123"), std::nullopt);
    EXPECT_EQ(platform::hyprland::requestSocket(runtime.path(), ""), std::nullopt);
}

TEST(HyprlandRequest, AnsweredAsHyprlandDoes) {
    TempDir folder;
    std::string path = folder.path() + "/.socket.sock";
    Listener listener(path);
    ASSERT_GE(listener.fd(), 0);
    std::string request;
    std::thread compositor([&] {
        int client = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        char buffer[256];
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n > 0) request.assign(buffer, size_t(n));
        std::string answer = kClients;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    });
    platform::hyprland::HyprlandWindows hyprland(path, std::chrono::seconds(10));
    auto windows = hyprland.windows();
    compositor.join();
    EXPECT_EQ(request, "j/clients");
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->size(), 2u);
}

TEST(HyprlandRequest, AHungCompositorIsAskedOnceThenLeftAlone) {
    TempDir folder;
    std::string path = folder.path() + "/.socket.sock";
    Listener listener(path);
    ASSERT_GE(listener.fd(), 0);
    platform::hyprland::HyprlandWindows hyprland(path, std::chrono::milliseconds(100), std::chrono::minutes(5));
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(hyprland.windows(), std::nullopt);
    ::fcntl(listener.fd(), F_SETFL, O_NONBLOCK);  // drain what is queued, then stop
    int connections = 0;
    for (int fd; (fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++connections)
        ::close(fd);
    EXPECT_EQ(connections, 1);
}

}  // namespace
}  // namespace quorvel::testing
