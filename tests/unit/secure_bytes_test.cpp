#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/secure_bytes.h"

namespace quorvel {
namespace {

// The VmFlags line of the mapping in /proc/self/smaps that holds `address`.
std::string mappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(' ') > line.find('-')) {
            inside = at >= start && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

TEST(SecureBytes, KeyMemoryIsLeftOutOfCoreDumps) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer builds keep secrets on its own heap";
#endif
    for (size_t size : {32, 4096, 70000}) {
        platform::SecureBytes key(size, 0x5A);
        std::string flags = mappingFlags(key.data());
        ASSERT_FALSE(flags.empty()) << size;
        EXPECT_NE(flags.find(" dd"), std::string::npos) << size << " bytes: " << flags;
    }
}

TEST(SecureBytes, GrowingKeepsTheBytes) {
    platform::SecureBytes bytes;
    for (int i = 0; i < 20000; ++i) bytes.push_back(uint8_t(i * 13));
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(bytes[size_t(i)], uint8_t(i * 13)) << i;
}

}  // namespace
}  // namespace quorvel
