// The "-list" command: one tab-separated line per application with audio
// process objects or a regular desktop presence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

struct AppRow {
    int32_t pid;
    int state;  // 2 playing, 1 audio objects without output, 0 regular app only
};

// The rows in the order they were added, unique by pid.
std::vector<AppRow> appRows();
// "pid\tstate\tappName\tdisplay name\t\n" for one row.
std::string appLine(const AppRow& row);
void listApps();

}  // namespace quorvel
