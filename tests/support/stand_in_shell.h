// A stand-in for GNOME Shell with the project's extension: a client of a
// bus, on a thread of its own, that owns the names it is given and serves
// GetWindows at the extension's path with a fixed reply, or never answers
// when it has none. It counts the calls it got and keeps the pids last
// asked. It is whatever process runs it: never the real shell.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

class StandInShell {
public:
    // `reply` is sent as it is, whatever its type; null: a hung shell.
    StandInShell(const std::string& address, std::vector<std::string> names, GVariant* reply);
    ~StandInShell();
    StandInShell(const StandInShell&) = delete;
    StandInShell& operator=(const StandInShell&) = delete;

    bool connected() const { return connection_ != nullptr; }
    int calls() const { return calls_; }
    std::vector<uint32_t> lastAsked() const;

private:
    void serve(const std::vector<std::string>& names);
    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer data);

    GVariant* reply_;
    GMainContext* context_;
    GMainLoop* loop_;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::vector<GDBusMethodInvocation*> held_;
    std::atomic<int> calls_ = 0;
    mutable std::mutex askedMutex_;
    std::vector<uint32_t> lastAsked_;
    std::thread thread_;
};

// One window's dictionary as the extension builds it.
GVariant* shellWindow(uint32_t pid, const char* wmClass, const char* title, bool minimized, bool xwayland);

}  // namespace quorvel::testing
