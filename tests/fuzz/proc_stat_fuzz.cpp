// /proc/PID/stat and comm with a hostile process name: the fuzzer names its
// own process (any bytes but NUL, up to the kernel's 15) and reads itself
// back. Blanks, parentheses and line feeds in the name must not shift the
// fields after it.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/proc_files.h"
#include "platform/linux/proc_process_table.h"

using namespace quorvel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    name = name.substr(0, name.find('\0')).substr(0, 15);
    if (::prctl(PR_SET_NAME, name.c_str()) != 0) std::abort();

    auto fields = linux_proc::statFieldsAfterName(::getpid());
    if (!fields || fields->size() < 20) std::abort();
    if ((*fields)[0].size() != 1) std::abort();  // the state letter
    ProcProcessTable table;
    if (table.parentOf(::getpid()) != ::getppid()) std::abort();
    auto shortName = table.shortName(::getpid());
    if (!shortName) std::abort();
    return 0;
}
