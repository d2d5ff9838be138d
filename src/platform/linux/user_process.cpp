#include "platform/linux/user_process.h"

#include <sstream>
#include <string>

#include "platform/linux/proc_files.h"

namespace quorvel::platform {

bool isRunningProcessOf(int32_t pid, uid_t uid) {
    if (pid <= 0) return false;
    auto status = linux_proc::readFile(linux_proc::procPath(pid, "status"));
    if (!status) return false;
    bool alive = false, ours = false;
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("State:", 0) == 0) {
            alive = line.find('Z') == std::string::npos && line.find('X') == std::string::npos;
        } else if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            long long real = -1;
            fields >> real;
            ours = real == static_cast<long long>(uid);
        }
    }
    return alive && ours;
}

}  // namespace quorvel::platform
