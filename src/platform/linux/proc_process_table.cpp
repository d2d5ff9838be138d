#include "platform/linux/proc_process_table.h"

#include <unistd.h>

#include <charconv>
#include <sstream>

#include "base/integer_text.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform {
namespace {

using namespace linux_proc;

// The kernel cuts comm to 15 bytes (TASK_COMM_LEN - 1).
constexpr size_t kCommLength = 15;
constexpr std::string_view kDeletedSuffix = " (deleted)";

std::optional<std::string> executableBasename(int32_t pid) {
    char target[4096];
    ssize_t length = readlink(procPath(pid, "exe").c_str(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target) return std::nullopt;
    std::string path(target, size_t(length));
    if (path.size() >= kDeletedSuffix.size() &&
        path.compare(path.size() - kDeletedSuffix.size(), kDeletedSuffix.size(), kDeletedSuffix) == 0)
        path.resize(path.size() - kDeletedSuffix.size());
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<int32_t> ProcProcessTable::parentOf(int32_t pid) {
    auto fields = statFieldsAfterName(pid);
    if (!fields || fields->size() < 2) return std::nullopt;
    return parseInt32((*fields)[1]);
}

std::optional<std::string> ProcProcessTable::shortName(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    auto comm = readFile(procPath(pid, "comm"));
    if (!comm) return std::nullopt;
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    // A cut name: the executable's own name is the longer form of it.
    if (comm->size() == kCommLength) {
        auto executable = executableBasename(pid);
        if (executable && executable->size() > kCommLength && executable->compare(0, kCommLength, *comm) == 0)
            return executable;
    }
    return comm;
}

std::optional<std::string> ProcProcessTable::sessionOf(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    auto status = readFile(procPath(pid, "status"));
    if (!status) return std::nullopt;
    std::string uid;
    std::istringstream lines(*status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream(line.substr(4)) >> uid;
        break;
    }
    if (uid.empty()) return std::nullopt;
    // Kernels without audit have no session ids: the user alone decides.
    auto session = readFile(procPath(pid, "sessionid"));
    return uid + ":" + session.value_or("");
}

}  // namespace quorvel::platform
