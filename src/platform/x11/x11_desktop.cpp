#include "platform/x11/x11_desktop.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "platform/x11/app_identifier.h"
#include "platform/x11/desktop_entries.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform::x11 {

X11Desktop::X11Desktop(std::optional<std::string> displayName)
    : display_(displayName), compoundText_(X11Connection(displayName).displayName()) {}

std::vector<WindowFacts> X11Desktop::managedWindows() {
    std::lock_guard lock(mutex_);
    return scanWindows(display_, compoundText_, WindowSource::clientList).value_or(std::vector<WindowFacts>{});
}

RunningApplication X11Desktop::describe(int32_t pid, const std::vector<WindowFacts>& managed) {
    RunningApplication application;
    application.processIdentifier = pid;
    AppIdentity identity = appIdentity(pid);
    application.bundleIdentifier = identity.id;
    const WindowFacts* classed = nullptr;
    for (const auto& window : managed) {
        if (window.ownerPID != pid) continue;
        if (window.regular) application.regular = true;
        if (!classed && (!window.wmClassName.empty() || !window.wmClassInstance.empty())) classed = &window;
    }
    if (identity.desktopFile) application.localizedName = entryNameForFile(*identity.desktopFile);
    if (!application.localizedName && identity.id) application.localizedName = entryNameForId(*identity.id);
    if (!application.localizedName && classed)
        application.localizedName = startupClasses_.entryName(classed->wmClassName, classed->wmClassInstance);
    return application;
}

std::vector<RunningApplication> X11Desktop::runningApplications() {
    std::vector<WindowFacts> managed = managedWindows();
    std::vector<RunningApplication> applications;
    std::set<int64_t> seen;
    for (const auto& window : managed) {
        if (!window.regular || !window.ownerPID || !seen.insert(*window.ownerPID).second) continue;
        applications.push_back(describe(int32_t(*window.ownerPID), managed));
    }
    return applications;
}

std::optional<RunningApplication> X11Desktop::runningApplication(int32_t pid) {
    if (!linux_proc::processExists(pid)) return std::nullopt;
    RunningApplication application = describe(pid, managedWindows());
    if (!application.bundleIdentifier && !application.regular) return std::nullopt;
    return application;
}

std::vector<RunningApplication> X11Desktop::runningApplications(const std::string& bundleIdentifier) {
    std::vector<RunningApplication> applications;
    if (bundleIdentifier.empty()) return applications;
    std::string wanted = lowercased(bundleIdentifier);
    std::optional<std::vector<WindowFacts>> managed;
    for (int32_t pid : linux_proc::allProcessIDs()) {
        AppIdentity identity = appIdentity(pid);
        if (!identity.id || lowercased(*identity.id) != wanted) continue;
        if (!managed) managed = managedWindows();
        applications.push_back(describe(pid, *managed));
    }
    return applications;
}

std::optional<std::vector<WindowInfo>> X11Desktop::onScreenWindows() {
    std::lock_guard lock(mutex_);
    if (display_.displayName().empty()) return std::vector<WindowInfo>{};
    auto windows = scanWindows(display_, compoundText_, WindowSource::onScreen);
    if (!windows) return std::nullopt;
    std::vector<WindowInfo> infos;
    infos.reserve(windows->size());
    for (auto& window : *windows) infos.push_back(WindowInfo{window.ownerPID, std::move(window.title)});
    return infos;
}

}  // namespace quorvel::platform::x11
