#include "platform/secure_bytes.h"

#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace quorvel::platform {
namespace {

size_t pagesFor(size_t size) {
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return size == 0 ? page : (size + page - 1) / page * page;
}

}  // namespace

void secureWipe(void* data, size_t size) { OPENSSL_cleanse(data, size); }

// Pages of their own, so that the dump exclusion covers these bytes and
// nothing else; a core image taken while a key is in use must not hold it.
void* allocateSecret(size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    return ::operator new(size == 0 ? 1 : size);  // heap memory, so that overflows are caught
#endif
    size_t length = pagesFor(size);
    if (length < size) throw std::bad_alloc();
    void* pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    ::madvise(pages, length, MADV_DONTDUMP);
    return pages;
}

void releaseSecret(void* data, size_t size) {
    if (!data) return;
    secureWipe(data, size);
#if defined(__SANITIZE_ADDRESS__)
    return ::operator delete(data);
#endif
    ::munmap(data, pagesFor(size));
}

}  // namespace quorvel::platform
