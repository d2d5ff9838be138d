#include "platform/x11/x11_desktop.h"

#include <set>

#include "base/text.h"

namespace quorvel::platform::x11 {

X11Desktop::X11Desktop(std::optional<std::string> displayName)
    : X11Desktop(std::make_shared<LiveSources>(std::move(displayName))) {}

X11Desktop::X11Desktop(std::shared_ptr<DesktopSources> sources) : sources_(std::move(sources)) {}

void X11Desktop::limitPeersUntil(PeerDeadline deadline) {
    std::lock_guard lock(mutex_);
    tickDeadline_ = deadline;
    reads_.validUntil = {};
}

X11Desktop::Reads& X11Desktop::reads() {
    auto now = std::chrono::steady_clock::now();
    if (now >= reads_.validUntil) {
        reads_ = Reads{};
        if (tickDeadline_ > now) reads_.validUntil = tickDeadline_;
    }
    return reads_;
}

const std::optional<DisplayWindows>& X11Desktop::windows(Reads& current) {
    if (!current.windows) current.windows = sources_->windows();
    return *current.windows;
}

const std::vector<WindowFacts>& X11Desktop::managed(Reads& current) {
    static const std::vector<WindowFacts> kNone;
    const auto& all = windows(current);
    return all ? all->managed : kNone;
}

const AppIdentity& X11Desktop::identity(Reads& current, int32_t pid) {
    auto& identities = current.identities;
    auto found = identities.find(pid);
    if (found == identities.end()) found = identities.emplace(pid, sources_->identity(pid)).first;
    return found->second;
}

const RunningApplication& X11Desktop::describe(Reads& current, int32_t pid) {
    if (auto known = current.described.find(pid); known != current.described.end()) return known->second;
    RunningApplication application;
    application.processIdentifier = pid;
    const AppIdentity& found = identity(current, pid);
    application.bundleIdentifier = found.id;
    const WindowFacts* classed = nullptr;
    for (const auto& window : managed(current)) {
        if (window.ownerPID != pid) continue;
        if (window.regular) application.regular = true;
        if (!classed && (!window.wmClassName.empty() || !window.wmClassInstance.empty())) classed = &window;
    }
    if (found.desktopFile) application.localizedName = entryNameForFile(*found.desktopFile);
    if (!application.localizedName && found.id) application.localizedName = entryNameForId(*found.id);
    if (!application.localizedName && classed)
        application.localizedName = startupClasses_.entryName(classed->wmClassName, classed->wmClassInstance);
    return current.described.emplace(pid, std::move(application)).first->second;
}

std::vector<RunningApplication> X11Desktop::runningApplications() {
    std::lock_guard lock(mutex_);
    Reads& current = reads();
    std::vector<RunningApplication> applications;
    std::set<int64_t> seen;
    for (const auto& window : managed(current)) {
        if (!window.regular || !window.ownerPID || !seen.insert(*window.ownerPID).second) continue;
        applications.push_back(describe(current, int32_t(*window.ownerPID)));
    }
    return applications;
}

std::optional<RunningApplication> X11Desktop::runningApplication(int32_t pid) {
    std::lock_guard lock(mutex_);
    if (!sources_->exists(pid)) return std::nullopt;
    const RunningApplication& application = describe(reads(), pid);
    if (!application.bundleIdentifier && !application.regular) return std::nullopt;
    return application;
}

std::vector<RunningApplication> X11Desktop::runningApplications(const std::string& bundleIdentifier) {
    std::vector<RunningApplication> applications;
    if (bundleIdentifier.empty()) return applications;
    std::lock_guard lock(mutex_);
    std::string wanted = lowercased(bundleIdentifier);
    Reads& current = reads();
    auto& byIdentifier = current.byIdentifier;
    if (auto known = byIdentifier.find(wanted); known != byIdentifier.end()) return known->second;
    for (int32_t pid : sources_->processIDs()) {
        const AppIdentity& found = identity(current, pid);
        if (!found.id || lowercased(*found.id) != wanted) continue;
        applications.push_back(describe(current, pid));
    }
    byIdentifier.emplace(wanted, applications);
    return applications;
}

std::optional<std::vector<WindowInfo>> X11Desktop::onScreenWindows() {
    std::lock_guard lock(mutex_);
    const auto& all = windows(reads());
    if (!all) return std::nullopt;
    std::vector<WindowInfo> infos;
    infos.reserve(all->onScreen.size());
    for (const auto& window : all->onScreen) infos.push_back(WindowInfo{window.ownerPID, window.title});
    return infos;
}

}  // namespace quorvel::platform::x11
