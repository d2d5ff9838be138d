#include "support/headless_sway.h"

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quorvel::testing {

bool headlessSwayPossible() {
    return ::geteuid() == 0 && ::access("/usr/bin/sway", X_OK) == 0 && ::access("/usr/bin/setpriv", X_OK) == 0 &&
           ::getpwnam("nobody") != nullptr;
}

HeadlessSway::HeadlessSway() {
    const passwd* nobody = ::getpwnam("nobody");
    char pattern[] = "/tmp/quorvel-sway-XXXXXX";
    if (!nobody || !mkdtemp(pattern)) {
        problem_ = "no user nobody or no temporary folder";
        return;
    }
    folder_ = pattern;
    ::chmod(folder_.c_str(), 0755);
    std::string runtime = folder_ + "/runtime";
    std::filesystem::create_directory(runtime);
    if (::chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 || ::chmod(runtime.c_str(), 0700) != 0) {
        problem_ = "cannot hand the runtime folder to nobody";
        return;
    }
    std::ofstream(folder_ + "/config") << "output HEADLESS-1 resolution 1280x800\n";
    sway_ = std::make_unique<Child>(std::vector<std::string>{
        "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + folder_, "XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless",
        "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "setpriv", "--reuid=nobody", "--regid=" +
        std::to_string(nobody->pw_gid), "--clear-groups", "sway", "-c", folder_ + "/config"});
    // sway names its socket sway-ipc.<uid>.<pid>.sock once it listens.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
            std::string name = entry.path().filename();
            if (name.rfind("sway-ipc.", 0) == 0) ipcSocket_ = entry.path();
        }
        if (!ipcSocket_.empty() && std::filesystem::exists(runtime + "/wayland-1")) return;
        if (sway_->wait(std::chrono::milliseconds(50))) break;
    }
    ipcSocket_.clear();
    problem_ = "sway did not start: " + sway_->takeErr();
}

HeadlessSway::~HeadlessSway() {
    if (sway_) {
        ::kill(sway_->pid(), SIGTERM);
        if (!sway_->wait(std::chrono::seconds(5))) sway_->kill();
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::vector<std::string> HeadlessSway::clientEnvironment() const {
    // An absolute WAYLAND_DISPLAY leaves XDG_RUNTIME_DIR to the audio session.
    return {"WAYLAND_DISPLAY=" + folder_ + "/runtime/wayland-1", "SWAYSOCK=" + ipcSocket_};
}

}  // namespace quorvel::testing
