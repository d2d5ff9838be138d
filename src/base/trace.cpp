#include "base/trace.h"

#include <string>

#include "base/globals.h"

namespace quorvel {

void trace(std::string_view message) {
    if (!DEBUG) return;
    std::string line(message);
    line.push_back('\n');
    FileHandle(2).write(line);
}

}  // namespace quorvel
