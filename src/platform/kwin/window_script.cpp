#include "platform/kwin/window_script.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace quorvel::platform::kwin {
namespace {

// Bus names (":1.42", "org.kde.KWin"), object paths, interface and method
// names and hex tokens only ever use these characters.
bool plain(const std::string& text) {
    return !text.empty() && text.size() <= 255 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == ':' || c == '.' || c == '/' || c == '_' || c == '-';
    });
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

}  // namespace

std::optional<std::string> windowScript(const ScriptReply& reply) {
    for (const auto* field : {&reply.busName, &reply.objectPath, &reply.interfaceName, &reply.method, &reply.token})
        if (!plain(*field)) return std::nullopt;
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    // Plain ECMAScript 5: older QJSEngines know nothing newer.
    return "(function () {\n"
           "    var list = typeof workspace.windowList === \"function\" ? workspace.windowList()\n"
           "                                                          : workspace.clientList();\n"
           "    var windows = [];\n"
           "    for (var i = 0; i < list.length; ++i) {\n"
           "        var w = list[i];\n"
           "        if (!w || w.deleted) continue;\n"
           "        windows.push({pid: w.pid, caption: String(w.caption), resourceClass: String(w.resourceClass),\n"
           "                      minimized: !!w.minimized, special: !!w.specialWindow,\n"
           "                      x11: typeof w.windowId === \"number\" && w.windowId > 0});\n"
           "    }\n"
           "    callDBus(" + quoted(reply.busName) + ", " + quoted(reply.objectPath) + ", " +
           quoted(reply.interfaceName) + ", " + quoted(reply.method) + ", " + quoted(reply.token) +
           ", JSON.stringify(windows));\n"
           "})();\n";
}

ScriptFile::ScriptFile(const std::string& parent, const std::string& text) {
    std::string pattern = (parent.empty() ? std::string("/tmp") : parent) + "/quorvel-kwin-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;  // mkdtemp makes it 0700
    folder_ = pattern;
    std::string path = folder_ + "/windows.js";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool written = writeAll(fd, text);
    if (::close(fd) == 0 && written) path_ = path;
    else ::unlink(path.c_str());
}

ScriptFile::~ScriptFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

}  // namespace quorvel::platform::kwin
