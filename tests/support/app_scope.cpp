#include "support/app_scope.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvel::testing {
namespace {

std::string cgroup2Mount() {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        auto separator = line.find(" - ");
        if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line.substr(0, separator));
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        return mountPoint;
    }
    return {};
}

}  // namespace

AppScope::AppScope(const std::string& name) {
    std::string mount = cgroup2Mount();
    if (mount.empty()) return;
    std::error_code error;
    path_ = mount + "/" + name;
    home_ = mount + "/cgroup.procs";
    if (!std::filesystem::create_directory(path_, error)) path_.clear();
}

AppScope::~AppScope() {
    if (path_.empty()) return;
    std::ifstream members(path_ + "/cgroup.procs");
    for (std::string pid; std::getline(members, pid);) std::ofstream(home_) << pid << std::flush;
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::error_code busy;
        if (std::filesystem::remove(path_, busy) || !std::filesystem::exists(path_)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // exiting members keep it busy for a moment
    }
}

}  // namespace quorvel::testing
