#include "platform/x11/desktop_entries.h"

#include <gio/gdesktopappinfo.h>

#include <memory>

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

}  // namespace

std::optional<std::string> entryNameForId(const std::string& appId) {
    if (appId.empty()) return std::nullopt;
    return nameOf(AppInfo(g_desktop_app_info_new((appId + ".desktop").c_str())));
}

std::optional<std::string> entryNameForFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return nameOf(AppInfo(g_desktop_app_info_new_from_filename(path.c_str())));
}

std::optional<std::string> StartupClasses::entryName(const std::string& className, const std::string& instance) {
    if (className.empty() && instance.empty()) return std::nullopt;
    constexpr auto kKept = std::chrono::seconds(2);
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    if (builtAt_ == std::chrono::steady_clock::time_point{} || now - builtAt_ >= kKept) {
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
    std::optional<std::string> byInstance;
    for (const auto& [startupClass, name] : entries_) {
        // Toolkits and entries disagree on case ("Chromium" and "chromium").
        if (!className.empty() && g_ascii_strcasecmp(className.c_str(), startupClass.c_str()) == 0) return name;
        if (!byInstance && !instance.empty() && g_ascii_strcasecmp(instance.c_str(), startupClass.c_str()) == 0)
            byInstance = name;
    }
    return byInstance;
}

}  // namespace quorvel::platform::x11
