#include "platform/linux/proc_files.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvel::platform::linux_proc {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return content;
}

std::string procPath(int32_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

std::optional<std::vector<std::string>> statFieldsAfterName(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    auto stat = readFile(procPath(pid, "stat"));
    if (!stat) return std::nullopt;
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat->substr(close + 1));
    std::vector<std::string> fields{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
    return fields;
}

}  // namespace quorvel::platform::linux_proc
