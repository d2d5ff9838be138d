#include "platform/gnome/shell_session.h"

#include <glib.h>

#include <string>
#include <string_view>

#include "platform/linux/peer_process.h"

namespace quorvel::platform::gnome {

bool gnomeSession(const char* currentDesktop, const char* desktopSession) {
    if (currentDesktop && *currentDesktop) {
        std::string_view list = currentDesktop;
        while (!list.empty()) {
            size_t colon = list.find(':');
            std::string entry(list.substr(0, colon));
            if (g_ascii_strcasecmp(entry.c_str(), "GNOME") == 0) return true;
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
        return false;
    }
    if (!desktopSession || !*desktopSession) return false;
    std::string_view session = desktopSession;
    for (std::string_view known : {"gnome", "ubuntu"})
        if (session == known || (session.size() > known.size() && session.substr(0, known.size()) == known &&
                                 session[known.size()] == '-'))
            return true;
    return false;
}

bool isGnomeShellProcess(int32_t pid) { return linux_proc::ownProcessRuns(pid, {"gnome-shell"}); }

}  // namespace quorvel::platform::gnome
