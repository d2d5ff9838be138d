// An in-memory desktop: registered applications and on-screen windows, with
// a count of every query.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace quorvel::testing {

class FakeDesktop : public platform::Desktop {
public:
    // The registry matches identifiers in any letter case and answers with
    // the application's own spelling.
    static std::string asciiLower(std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return text;
    }

    static platform::RunningApplication app(int32_t pid, std::optional<std::string> bundleIdentifier,
                                            std::optional<std::string> localizedName, bool regular = false) {
        platform::RunningApplication application;
        application.processIdentifier = pid;
        application.bundleIdentifier = std::move(bundleIdentifier);
        application.localizedName = std::move(localizedName);
        application.regular = regular;
        return application;
    }

    std::vector<platform::RunningApplication> applications;
    // Nothing: the window list cannot be had.
    std::optional<std::vector<platform::WindowInfo>> windows = std::vector<platform::WindowInfo>{};

    int applicationQueries = 0;
    int windowQueries = 0;
    // Every deadline handed down, in order.
    std::vector<platform::PeerDeadline> peerDeadlines;
    std::vector<std::string> bundleQueries;

    std::vector<platform::RunningApplication> runningApplications() override {
        ++applicationQueries;
        return applications;
    }
    std::optional<platform::RunningApplication> runningApplication(int32_t pid) override {
        ++applicationQueries;
        for (const auto& application : applications)
            if (application.processIdentifier == pid) return application;
        return std::nullopt;
    }
    std::vector<platform::RunningApplication> runningApplications(const std::string& bundleIdentifier) override {
        bundleQueries.push_back(bundleIdentifier);
        std::vector<platform::RunningApplication> found;
        for (const auto& application : applications)
            if (application.bundleIdentifier && asciiLower(*application.bundleIdentifier) == asciiLower(bundleIdentifier))
                found.push_back(application);
        return found;
    }
    void limitPeersUntil(platform::PeerDeadline deadline) override { peerDeadlines.push_back(deadline); }
    std::optional<std::vector<platform::WindowInfo>> onScreenWindows() override {
        ++windowQueries;
        return windows;
    }
};

}  // namespace quorvel::testing
