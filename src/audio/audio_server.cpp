#include "audio/audio_server.h"

#include <chrono>

#include "platform/platform.h"

namespace quorvel {
namespace {

constexpr auto kStartWait = std::chrono::milliseconds(1000);

}  // namespace

bool audioServerAnswers() { return platform::audio().awaitServer(kStartWait) == platform::noErr; }

}  // namespace quorvel
