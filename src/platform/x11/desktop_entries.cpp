#include "platform/x11/desktop_entries.h"

#include <gio/gdesktopappinfo.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel::platform::x11 {
namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

struct AppListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using AppList = std::unique_ptr<GList, AppListFree>;

std::optional<std::string> nameOf(const AppInfo& info) {
    if (!info) return std::nullopt;
    const char* name = g_app_info_get_name(G_APP_INFO(info.get()));
    if (!name) return std::nullopt;
    return std::string(name);
}

// Every entry's StartupWMClass and Name, in GIO's order. Building them all
// costs about a millisecond, and a snapshot asks once per application: the
// table is shared for a moment (entries are installed far less often).
class StartupClassTable {
public:
    std::vector<std::pair<std::string, std::string>> entries() {
        constexpr auto kShared = std::chrono::seconds(2);
        std::lock_guard lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        if (builtAt_ == std::chrono::steady_clock::time_point{} || now - builtAt_ >= kShared) {
            entries_.clear();
            AppList all(g_app_info_get_all());
            for (GList* item = all.get(); item; item = item->next) {
                if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
                auto* info = G_DESKTOP_APP_INFO(item->data);
                const char* startupClass = g_desktop_app_info_get_startup_wm_class(info);
                const char* name = g_app_info_get_name(G_APP_INFO(info));
                if (startupClass && name) entries_.emplace_back(startupClass, name);
            }
            builtAt_ = now;
        }
        return entries_;
    }

private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point builtAt_{};
    std::vector<std::pair<std::string, std::string>> entries_;
};

StartupClassTable& startupClasses() {
    static StartupClassTable table;
    return table;
}

}  // namespace

std::optional<std::string> entryNameForId(const std::string& appId) {
    if (appId.empty()) return std::nullopt;
    return nameOf(AppInfo(g_desktop_app_info_new((appId + ".desktop").c_str())));
}

std::optional<std::string> entryNameForFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return nameOf(AppInfo(g_desktop_app_info_new_from_filename(path.c_str())));
}

std::optional<std::string> entryNameForWindowClass(const std::string& className, const std::string& instance) {
    if (className.empty() && instance.empty()) return std::nullopt;
    std::optional<std::string> byInstance;
    for (const auto& [startupClass, name] : startupClasses().entries()) {
        // Toolkits and entries disagree on case ("Chromium" and "chromium").
        if (!className.empty() && g_ascii_strcasecmp(className.c_str(), startupClass.c_str()) == 0) return name;
        if (!byInstance && !instance.empty() && g_ascii_strcasecmp(instance.c_str(), startupClass.c_str()) == 0)
            byInstance = name;
    }
    return byInstance;
}

}  // namespace quorvel::platform::x11
