// The vault's own work per run, without the secret store: strict base64 in,
// AES-256-GCM, base64 out. Owners seal texts from a few bytes to megabytes.
#include <benchmark/benchmark.h>

#include "vault/base64.h"
#include "vault/cipher.h"
#include "vault/input_text.h"

namespace quorvel {
namespace {

platform::SecureBytes bytesOfSize(size_t size) {
    platform::SecureBytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 131 + 7);
    return bytes;
}

const SymmetricKey& key() {
    static const SymmetricKey key = bytesOfSize(32);
    return key;
}

void ProtectText(benchmark::State& state) {
    std::string input = encodeBase64(bytesOfSize(size_t(state.range(0)))) + "\n";
    for (auto _ : state) {
        auto plaintext = decodeBase64(inputText(input));
        benchmark::DoNotOptimize(encodeBase64(sealBox(key(), *plaintext)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(ProtectText)->Arg(16)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

void UnprotectText(benchmark::State& state) {
    std::string input = encodeBase64(sealBox(key(), bytesOfSize(size_t(state.range(0)))));
    for (auto _ : state) {
        auto box = decodeBase64(inputText(input));
        benchmark::DoNotOptimize(encodeBase64(openBox(key(), *box)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(UnprotectText)->Arg(16)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
