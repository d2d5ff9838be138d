#include "base/globals.h"

namespace quorvel {

std::map<std::string, std::string> browserTable() {
    return {
        {"com.google.chrome", "chromium"},
        {"com.microsoft.edgemac", "chromium"},
        {"com.brave.browser", "chromium"},
        {"com.vivaldi.vivaldi", "chromium"},
        {"com.operasoftware.opera", "chromium"},
        {"company.thebrowser.browser", "chromium"},
        {"com.apple.safari", "safari"},
        // The same browsers as Linux desktops identify them.
        {"chromium", "chromium"},
        {"chromium-browser", "chromium"},
        {"org.chromium.chromium", "chromium"},
        {"google-chrome", "chromium"},
        {"google-chrome-stable", "chromium"},
        {"microsoft-edge", "chromium"},
        {"brave-browser", "chromium"},
        {"vivaldi-stable", "chromium"},
        {"opera", "chromium"},
        {"firefox", "firefox"},
        {"firefox-esr", "firefox"},
        {"org.mozilla.firefox", "firefox"},
        {"firefox_firefox", "firefox"},  // the snap's desktop entry
        {"firefox-developer-edition", "firefox"},
        {"librewolf", "firefox"},
        {"io.gitlab.librewolf-community", "firefox"},
    };
}

}  // namespace quorvel
