// Whether the desktop has an audio server that answers, asked once at start.
#pragma once

namespace quorvel {

// The line an owner sees on standard error when none answers at start, and
// the failure of a capture then.
inline constexpr const char* kNoAudioServer = "no audio server";

// True when an audio server answers within a second. A frozen server counts
// as none: every later look at it would wait seconds to learn nothing.
bool audioServerAnswers();

}  // namespace quorvel
