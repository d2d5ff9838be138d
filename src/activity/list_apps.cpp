#include "activity/list_apps.h"

#include <algorithm>
#include <cstdio>

#include "activity/identity.h"
#include "capture/audio_processes.h"
#include "base/clean.h"
#include "platform/platform.h"

namespace quorvel {
namespace {

AppRow* rowOf(std::vector<AppRow>& rows, int32_t pid) {
    auto found = std::find_if(rows.begin(), rows.end(), [pid](const AppRow& row) { return row.pid == pid; });
    return found == rows.end() ? nullptr : &*found;
}

std::string displayName(int32_t pid) {
    auto application = platform::desktop().runningApplication(pid);
    if (application && application->localizedName) return *application->localizedName;
    return processName(pid);
}

}  // namespace

std::vector<AppRow> appRows() {
    std::vector<AppRow> rows;
    auto processes = audioProcesses();
    std::vector<int32_t> pids;
    for (const auto& process : processes) pids.push_back(process.pid);
    platform::desktop().askAbout(std::move(pids));
    for (const auto& process : processes) {
        int32_t root = appRoot(process.pid);
        if (AppRow* row = rowOf(rows, root)) {
            if (process.output) row->state = 2;  // a state is never lowered
        } else {
            rows.push_back({root, process.output ? 2 : 1});
        }
    }
    for (const auto& application : platform::desktop().runningApplications()) {
        if (!application.regular) continue;
        if (!rowOf(rows, application.processIdentifier)) rows.push_back({application.processIdentifier, 0});
    }
    return rows;
}

std::string appLine(const AppRow& row) {
    return std::to_string(row.pid) + "\t" + std::to_string(row.state) + "\t" + clean(appName(row.pid)) + "\t" +
           clean(displayName(row.pid)) + "\t\n";
}

void listApps() {
    for (const auto& row : appRows()) {
        std::string line = appLine(row);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

}  // namespace quorvel
