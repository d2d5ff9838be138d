#include "cli/process_end.h"

#include <unistd.h>

#include <cstdio>

namespace quorvel {

void endProcess(int status) {
    std::fflush(stdout);
    _exit(status);
}

}  // namespace quorvel
