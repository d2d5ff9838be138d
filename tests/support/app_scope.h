// A systemd-style app scope cgroup of the test's own, as a desktop puts each
// app it launches in one: its oldest process stands for the app. Emptied
// into the cgroup root and removed on destruction.
#pragma once

#include <string>

namespace quorvel::testing {

class AppScope {
public:
    explicit AppScope(const std::string& name);
    ~AppScope();
    AppScope(const AppScope&) = delete;
    AppScope& operator=(const AppScope&) = delete;

    // Empty when no cgroup2 hierarchy can be written here.
    const std::string& path() const { return path_; }

private:
    std::string path_, home_;
};

}  // namespace quorvel::testing
