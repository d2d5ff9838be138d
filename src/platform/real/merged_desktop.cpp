#include "platform/real/merged_desktop.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/x11/desktop_entries.h"

namespace quorvel::platform {

MergedDesktop::MergedDesktop(std::shared_ptr<Desktop> x11, std::vector<std::shared_ptr<NativeWindowSource>> sources)
    : x11_(std::move(x11)), sources_(std::move(sources)) {}

std::optional<std::vector<NativeWindow>> MergedDesktop::nativeWindows() {
    constexpr auto kShared = std::chrono::milliseconds(100);
    std::lock_guard lock(answerMutex_);
    auto now = std::chrono::steady_clock::now();
    if (answeredAt_ != std::chrono::steady_clock::time_point{} && now - answeredAt_ < kShared) return lastAnswer_;
    std::optional<std::vector<NativeWindow>> all;
    for (const auto& source : sources_) {
        auto windows = source->windowsOf(asked_, deadline_);
        if (!windows) continue;
        if (!all) all.emplace();
        all->insert(all->end(), windows->begin(), windows->end());
    }
    answeredAt_ = now;
    lastAnswer_ = all;
    return all;
}

void MergedDesktop::limitPeersUntil(PeerDeadline deadline) {
    {
        std::lock_guard lock(answerMutex_);
        deadline_ = deadline;
        // A new tick asks the compositors afresh, once.
        answeredAt_ = {};
    }
    x11_->limitPeersUntil(deadline);
}

void MergedDesktop::askAbout(std::vector<int32_t> pids) {
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    std::lock_guard lock(answerMutex_);
    if (pids == asked_) return;
    asked_ = std::move(pids);
    answeredAt_ = {};  // the shared answer was about other processes
}

RunningApplication MergedDesktop::withNativeWindow(int32_t pid, const std::string& appId) {
    auto known = x11_->runningApplication(pid);
    RunningApplication application = known.value_or(RunningApplication{});
    application.processIdentifier = pid;
    application.regular = true;
    if (!application.localizedName && !appId.empty())
        application.localizedName = x11::entryNameForId(appId);
    if (!application.localizedName && !appId.empty())
        application.localizedName = startupClasses_.entryName(appId, appId);
    return application;
}

std::vector<RunningApplication> MergedDesktop::runningApplications() {
    auto applications = x11_->runningApplications();
    std::set<int32_t> listed;
    for (const auto& application : applications) listed.insert(application.processIdentifier);
    if (auto windows = nativeWindows())
        for (const auto& window : *windows)
            if (listed.insert(window.ownerPID).second)
                applications.push_back(withNativeWindow(window.ownerPID, window.appId));
    return applications;
}

std::optional<RunningApplication> MergedDesktop::runningApplication(int32_t pid) {
    auto application = x11_->runningApplication(pid);
    if (application && application->regular) return application;
    if (auto windows = nativeWindows())
        for (const auto& window : *windows)
            if (window.ownerPID == pid) return withNativeWindow(pid, window.appId);
    return application;
}

std::vector<RunningApplication> MergedDesktop::runningApplications(const std::string& bundleIdentifier) {
    return x11_->runningApplications(bundleIdentifier);
}

std::optional<std::vector<WindowInfo>> MergedDesktop::onScreenWindows() {
    auto windows = x11_->onScreenWindows();
    auto native = nativeWindows();
    if (!native) return windows;
    if (!windows) windows.emplace();
    // An XWayland window is in both lists, with the same owner and title.
    std::set<std::pair<int64_t, std::string>> listed;
    for (const auto& window : *windows)
        if (window.ownerPID && window.name) listed.emplace(*window.ownerPID, *window.name);
    for (const auto& window : *native)
        if (listed.emplace(window.ownerPID, window.title).second)
            windows->push_back(WindowInfo{window.ownerPID, window.title});
    return windows;
}

}  // namespace quorvel::platform
