#include "platform/linux/peer_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/proc_files.h"

namespace quorvel::platform::linux_proc {

std::string executableBaseName(std::string_view link) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (link.size() > kDeleted.size() && link.substr(link.size() - kDeleted.size()) == kDeleted)
        link.remove_suffix(kDeleted.size());
    size_t slash = link.rfind('/');
    return std::string(slash == std::string_view::npos ? link : link.substr(slash + 1));
}

bool ownProcessRuns(int32_t pid, std::initializer_list<std::string_view> executables) {
    if (pid <= 0) return false;
    struct stat info {};
    if (::stat(procPath(pid, "").c_str(), &info) != 0 || info.st_uid != ::geteuid()) return false;
    char target[4096];
    ssize_t length = ::readlink(procPath(pid, "exe").c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    std::string name = executableBaseName(std::string_view(target, size_t(length)));
    for (auto executable : executables)
        if (name == executable) return true;
    return false;
}

}  // namespace quorvel::platform::linux_proc
