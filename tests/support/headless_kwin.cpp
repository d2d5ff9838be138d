#include "support/headless_kwin.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/eventually.h"

namespace quorvel::testing {
namespace {

constexpr const char* kSocket = "wayland-kwin";

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool headlessKWinPossible() {
    return ::access("/usr/bin/kwin_wayland", X_OK) == 0 && ::access("/usr/bin/Xwayland", X_OK) == 0 &&
           ::access("/usr/bin/dbus-daemon", X_OK) == 0 && ::access("/usr/bin/xdpyinfo", X_OK) == 0;
}

HeadlessKWin::HeadlessKWin() {
    char pattern[] = "/tmp/quorvel-kwin-test-XXXXXX";
    if (!mkdtemp(pattern)) {
        problem_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    std::string runtime = folder_ + "/runtime";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // The installed binary carries a file capability (cap_sys_resource)
    // that keeps it from starting in a container; a copy carries none. It
    // keeps its name, which Qt takes as the application's.
    std::string binary = folder_ + "/bin/kwin_wayland";
    std::error_code error;
    std::filesystem::create_directory(folder_ + "/bin");
    if (!std::filesystem::copy_file("/usr/bin/kwin_wayland", binary, error)) {
        problem_ = "cannot copy kwin_wayland: " + error.message();
        return;
    }
    bus_ = std::make_unique<Child>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--print-address=1", "--address=unix:path=" + folder_ + "/bus"});
    if (auto line = bus_->readLine(std::chrono::seconds(10))) busAddress_ = *line;
    if (busAddress_.empty()) {
        problem_ = "dbus-daemon did not start: " + bus_->takeErr();
        return;
    }
    // KWin starts the one program on its command line with DISPLAY set to
    // its Xwayland: that program writes it down. KWin's chatter goes to a
    // file, where it cannot fill a pipe.
    std::string displayFile = folder_ + "/display";
    kwin_ = std::make_unique<Child>(std::vector<std::string>{
        "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + folder_, "XDG_RUNTIME_DIR=" + runtime,
        "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "sh", "-c", "exec \"$0\" \"$@\" 2>\"" + folder_ + "/kwin.log\"",
        binary, "--virtual", "--xwayland", "--socket", kSocket, "--width", "1280", "--height", "800",
        "sh -c 'printf %s \"$DISPLAY\" > " + displayFile + "'"});
    auto kwinOnBus = [&] {
        auto answer = run({"dbus-send", "--bus=" + busAddress_, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                           "org.freedesktop.DBus.NameHasOwner", "string:org.kde.KWin"});
        return answer.out.find("boolean true") != std::string::npos;
    };
    auto ready = [&] {
        if (kwin_->wait(std::chrono::milliseconds(0))) return true;  // gone: stop waiting
        if (!std::filesystem::exists(runtime + "/" + kSocket) || !kwinOnBus()) return false;
        xDisplay_ = fileText(displayFile);
        return !xDisplay_.empty() && run({"xdpyinfo", "-display", xDisplay_}).status == 0;
    };
    if (!eventually(ready, std::chrono::seconds(40)) || kwin_->wait(std::chrono::milliseconds(0)))
        problem_ = "kwin_wayland did not start: " + readLog();
}

HeadlessKWin::~HeadlessKWin() {
    if (kwin_) {
        ::kill(kwin_->pid(), SIGTERM);
        if (!kwin_->wait(std::chrono::seconds(5))) kwin_->kill();
    }
    if (bus_) {
        ::kill(bus_->pid(), SIGTERM);
        if (!bus_->wait(std::chrono::seconds(5))) bus_->kill();
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::string HeadlessKWin::readLog() const {
    std::string log = fileText(folder_ + "/kwin.log");
    return log.size() > 2000 ? log.substr(log.size() - 2000) : log;
}

std::vector<std::string> HeadlessKWin::clientEnvironment() const {
    // An absolute WAYLAND_DISPLAY leaves XDG_RUNTIME_DIR to the audio session.
    return {"WAYLAND_DISPLAY=" + folder_ + "/runtime/" + kSocket, "DISPLAY=" + xDisplay_,
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "XDG_CURRENT_DESKTOP=KDE", "KDE_SESSION_VERSION=5"};
}

}  // namespace quorvel::testing
