// An in-memory process table: parents and raw short names per pid, with a
// count of every query.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/process_table.h"

namespace quorvel::testing {

class FakeProcessTable : public platform::ProcessTable {
public:
    // A process with a parent and a name; a missing name cannot be read.
    void add(int32_t pid, int32_t parent, std::optional<std::string> name) {
        parents[pid] = parent;
        if (name) names[pid] = *name;
    }
    // A chain of `length` same-named processes below `top`, each the parent
    // of the next; returns the deepest pid.
    int32_t addChain(int32_t top, int length, const std::string& name) {
        int32_t pid = top;
        for (int i = 1; i < length; ++i) {
            add(pid + 1, pid, name);
            ++pid;
        }
        return pid;
    }

    std::optional<int32_t> parentOf(int32_t pid) override {
        ++parentQueries;
        auto found = parents.find(pid);
        if (found == parents.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> shortName(int32_t pid) override {
        ++nameQueries;
        auto found = names.find(pid);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }

    std::optional<std::string> sessionOf(int32_t pid) override {
        auto found = sessions.find(pid);
        if (found == sessions.end()) return std::nullopt;
        return found->second;
    }

    std::map<int32_t, int32_t> parents;
    std::map<int32_t, std::string> sessions;  // none: the session cannot be told
    std::map<int32_t, std::string> names;
    int parentQueries = 0;
    int nameQueries = 0;
};

}  // namespace quorvel::testing
