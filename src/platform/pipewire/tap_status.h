// Statuses of the process-tap operations: stable negative numbers, one per
// failure kind.
#pragma once

#include "platform/audio_hardware.h"

namespace quorvel::platform::pipewire {

constexpr OSStatus kTapNoAudioServer = -2001;       // no PipeWire daemon reachable
constexpr OSStatus kTapUnknownObject = -2002;       // no tap, aggregate device or IO procedure with that id
constexpr OSStatus kTapBadDescription = -2003;      // a description lacks an entry or names an unknown tap
constexpr OSStatus kTapMainDeviceNoSink = -2004;    // the main sub-device UID names no sink
constexpr OSStatus kTapRefusedByServer = -2005;     // the daemon refused the capture node
constexpr OSStatus kTapAlreadyDelivering = -2006;   // another IO procedure runs on that aggregate device
constexpr OSStatus kTapBadProperty = -2007;         // a property this object does not have, or a wrong size

}  // namespace quorvel::platform::pipewire
