// Statuses the PipeWire backend answers, one stable negative number per kind
// of failure. Owners see them after "IOProc " or "device start ".
#pragma once

#include "platform/audio_hardware.h"

namespace quorvel::platform::pipewire {

// No PipeWire daemon reachable, or the connection to it was lost.
constexpr OSStatus kStatusNoAudioServer = -6001;
// No object with that id (device gone, never existed, or wrong kind).
constexpr OSStatus kStatusUnknownObject = -6002;
// The object has no such property in that scope.
constexpr OSStatus kStatusUnknownProperty = -6003;
// The caller's buffer is too small for the value (a text reference needs 8 bytes).
constexpr OSStatus kStatusBadPropertySize = -6004;
// The daemon refused or failed to create or run the stream.
constexpr OSStatus kStatusRefused = -6005;
// No IO procedure with that id is registered on the device.
constexpr OSStatus kStatusUnknownIOProc = -6006;
// The operation is not available in this backend.
constexpr OSStatus kStatusUnsupported = -6007;
// The daemon did not answer in time.
constexpr OSStatus kStatusTimedOut = -6008;
// The device has no input to capture from.
constexpr OSStatus kStatusNoInput = -6009;

}  // namespace quorvel::platform::pipewire
