// An app scope cgroup of our own, as a desktop launches apps in: a process
// moved into it has the scope's oldest process as its application.
// Emptied and removed on destruction.
#pragma once

#include <string>

namespace quorvel::testing {

class AppScope {
public:
    // `name` such as "app-foot-123.scope"; `path` is empty when no cgroup2
    // hierarchy is writable here.
    explicit AppScope(const std::string& name);
    ~AppScope();
    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_, home_;
};

}  // namespace quorvel::testing
