// Bytes that are kept out of core dumps and wiped when released: keys,
// plaintext and the text that carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::platform {

void secureWipe(void* data, size_t size);

// Whole pages of their own, marked MADV_DONTDUMP; throws std::bad_alloc.
void* allocateSecret(size_t size);
// Wipes the first `size` bytes and returns the pages.
void releaseSecret(void* data, size_t size);

template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(allocateSecret(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { releaseSecret(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const { return true; }
};

using SecureBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

}  // namespace quorvel::platform
