// The KWin script that reads the window list and sends it back to us over
// D-Bus, and the private file KWin loads it from.
#pragma once

#include <optional>
#include <string>

namespace quorvel::platform::kwin {

// Where the script sends the list: our connection's unique bus name, the
// object path and interface we export, and the token of this one query.
struct ScriptReply {
    std::string busName;
    std::string objectPath;
    std::string interfaceName;
    std::string method;
    std::string token;
};

// The script text for Plasma 5 (workspace.clientList) and 6
// (workspace.windowList); nothing when a reply field holds a character that
// a bus name, path or token never has (they are written into the text).
std::optional<std::string> windowScript(const ScriptReply& reply);

// A script file in a fresh folder only we can enter (mode 0700), created
// with O_EXCL so that nothing planted there beforehand is used. Both are
// removed on destruction.
class ScriptFile {
public:
    // `parent` is the folder to create ours in (XDG_RUNTIME_DIR, else /tmp).
    ScriptFile(const std::string& parent, const std::string& text);
    ~ScriptFile();
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Empty when the file could not be written.
    const std::string& path() const { return path_; }

private:
    std::string folder_, path_;
};

}  // namespace quorvel::platform::kwin
