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
    // sway hands DISPLAY (its Xwayland) to what it starts: one such writes it down.
    std::string displayFile = runtime + "/display";
    std::ofstream(folder_ + "/config") << "output HEADLESS-1 resolution 1280x800\n"
                                       << "exec sh -c 'printf %s \"$DISPLAY\" > " << displayFile << "'\n";
    sway_ = std::make_unique<Child>(std::vector<std::string>{
        "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + folder_, "XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless",
        "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "setpriv", "--reuid=nobody", "--regid=" +
        std::to_string(nobody->pw_gid), "--clear-groups", "sway", "-c", folder_ + "/config"});
    // sway names its socket sway-ipc.<uid>.<pid>.sock once it listens.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto xwaylandDeadline = deadline;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime, error)) {
            std::string name = entry.path().filename();
            if (name.rfind("sway-ipc.", 0) == 0) ipcSocket_ = entry.path();
        }
        bool listening = !ipcSocket_.empty() && std::filesystem::exists(runtime + "/wayland-1");
        if (listening) {
            // Without Xwayland installed, sway runs none; a sway whose
            // Xwayland failed never names one: it runs without.
            std::ifstream(displayFile) >> xDisplay_;
            if (!xDisplay_.empty()) {
                admitUsToX(*nobody);
                return;
            }
            if (::access("/usr/bin/Xwayland", X_OK) != 0) return;
            if (std::chrono::steady_clock::now() > xwaylandDeadline) return;
        } else {
            xwaylandDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        }
        if (sway_->wait(std::chrono::milliseconds(50))) break;
    }
    ipcSocket_.clear();
    problem_ = "sway did not start: " + sway_->takeErr();
}

void HeadlessSway::admitUsToX(const passwd& nobody) {
    // Xwayland lets in only its own user (nobody); the X clients of the
    // tests and the agent run as us. The first connection starts it.
    const passwd* us = ::getpwuid(::geteuid());
    auto admitted = run({"setpriv", "--reuid=nobody", "--regid=" + std::to_string(nobody.pw_gid), "--clear-groups",
                         "env", "DISPLAY=" + xDisplay_, "xhost", std::string("+si:localuser:") + (us ? us->pw_name : "root")},
                        RunOptions{{}, {}, {}, std::chrono::seconds(20)});
    if (admitted.status != 0) {
        problem_ = "cannot admit us to Xwayland " + xDisplay_ + ": " + admitted.err;
        xDisplay_.clear();
    }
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
    std::vector<std::string> environment{"WAYLAND_DISPLAY=" + folder_ + "/runtime/wayland-1", "SWAYSOCK=" + ipcSocket_};
    if (!xDisplay_.empty()) environment.push_back("DISPLAY=" + xDisplay_);
    return environment;
}

}  // namespace quorvel::testing
