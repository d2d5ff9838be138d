#include "platform/gnome/shell_windows.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "base/trace.h"
#include "platform/gnome/shell_reply.h"
#include "platform/linux/proc_files.h"

namespace quorvel::platform::gnome {
namespace {

// A process's parent; 0 when unknown.
int32_t parentOf(int32_t pid) {
    auto fields = linux_proc::statFieldsAfterName(pid);
    if (!fields || fields->size() < 2) return 0;
    try {
        return int32_t(std::stol((*fields)[1]));
    } catch (...) {
        return 0;
    }
}

}  // namespace

std::vector<uint32_t> processesToAsk(const std::vector<int32_t>& pids) {
    constexpr int kMaxDepth = 64;
    std::set<uint32_t> asked;
    for (int32_t pid : pids) {
        for (int depth = 0; pid > 1 && depth < kMaxDepth && asked.size() < kMaxAskedProcesses; ++depth) {
            if (!asked.insert(uint32_t(pid)).second) break;  // its ancestors are in already
            pid = parentOf(pid);
        }
    }
    return {asked.begin(), asked.end()};
}

ShellWindows::ShellWindows(std::string busAddress, std::chrono::milliseconds limit,
                           std::chrono::milliseconds hungPause, ProcessCheck isShell)
    : bus_(std::move(busAddress)), limit_(limit), hungPause_(hungPause), isShell_(std::move(isShell)) {}

std::optional<std::vector<NativeWindow>> ShellWindows::windows() { return windowsOf({}, PeerDeadline{}); }

bool ShellWindows::ownedByTheShell(const std::string& owner, Deadline deadline) {
    if (checkedOn_ != bus_.connectionsMade()) {
        checkedShell_.clear();
        refused_.clear();
        checkedOn_ = bus_.connectionsMade();
    }
    if (owner == checkedShell_) return true;
    if (refused_.count(owner)) return false;
    auto reply = bus_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", owner.c_str()), G_VARIANT_TYPE("(u)"),
                           deadline);
    if (!reply) return false;
    uint32_t pid = 0;
    g_variant_get(reply.get(), "(u)", &pid);
    if (pid == 0 || pid > uint32_t(INT32_MAX) || !isShell_(int32_t(pid))) {
        trace("window list: " + std::string(kShellBusName) + " is owned by process " + std::to_string(pid) +
              ", which is not GNOME Shell");
        if (pid != 0 && refused_.size() < kMaxRefused) refused_.insert(owner);
        return false;
    }
    checkedShell_ = owner;
    return true;
}

std::optional<std::vector<NativeWindow>> ShellWindows::windowsOf(const std::vector<int32_t>& pids,
                                                                 PeerDeadline limit) {
    auto asked = processesToAsk(pids);
    if (asked.empty()) return std::vector<NativeWindow>{};
    auto start = std::chrono::steady_clock::now();
    if (start < hungUntil_) return std::nullopt;
    auto deadline = start + limit_;
    bool ownLimit = true;
    if (limit != PeerDeadline{} && limit < deadline) {
        deadline = limit;
        ownLimit = false;
    }
    auto gaveUp = [&] {
        if (ownLimit && std::chrono::steady_clock::now() >= deadline) hungUntil_ = start + hungPause_;
        return std::nullopt;
    };
    auto extension = bus_.nameOwner(kExtensionBusName, deadline);
    if (!extension) return gaveUp();
    // Any client may take either name: only the connection of the real
    // shell process is believed. A call to a unique name is answered by that
    // connection alone: the bus routes no one else's reply to it.
    auto shell = bus_.nameOwner(kShellBusName, deadline);
    if (!shell) return gaveUp();
    if (*shell != *extension) {
        trace("window list: " + std::string(kExtensionBusName) + " is not owned by GNOME Shell");
        return std::nullopt;
    }
    if (!ownedByTheShell(*shell, deadline)) return gaveUp();
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("au"));
    for (uint32_t pid : asked) g_variant_builder_add(&list, "u", pid);
    auto reply = bus_.call(shell->c_str(), kExtensionPath, kExtensionInterface, "GetWindows",
                           g_variant_new("(au)", &list), G_VARIANT_TYPE("(aa{sv})"), deadline);
    if (!reply) return gaveUp();
    auto windows = shellReplyWindows(reply.get());
    // Only what was asked: the shell's answer never widens the question.
    if (windows)
        std::erase_if(*windows, [&](const NativeWindow& window) {
            return !std::binary_search(asked.begin(), asked.end(), uint32_t(window.ownerPID));
        });
    return windows;
}

}  // namespace quorvel::platform::gnome
