// systemd unit names from /proc/PID/cgroup: the desktop-convention test,
// the escape decoder and the app id taken from the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/linux/responsible_process.h"
#include "platform/x11/app_identifier.h"

using namespace quorvel::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string unit(reinterpret_cast<const char*>(data), size);
    bool app = isAppUnitName(unit);
    std::string unescaped = unescapedUnitName(unit);
    if (unescaped.size() > unit.size()) std::abort();  // an escape only ever shrinks
    auto id = x11::appIdFromUnitName(unit);
    if (id && id->empty()) std::abort();
    if (app && !unescaped.starts_with("app-")) std::abort();
    return 0;
}
