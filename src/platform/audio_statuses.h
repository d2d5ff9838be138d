// The statuses the audio-hardware seam answers besides noErr: stable negative
// numbers, one per kind of failure, listed in the README. Owners see them
// after "IOProc ", "device start ", "process tap " or "aggregate device ".
#pragma once

#include "platform/audio_hardware.h"

namespace quorvel::platform {

// The property store, devices and their IO procedures.
// No audio server reachable, or the connection to it was lost.
constexpr OSStatus kStatusNoAudioServer = -6001;
// No object with that id (device gone, never existed, or wrong kind).
constexpr OSStatus kStatusUnknownObject = -6002;
// The object has no such property in that scope.
constexpr OSStatus kStatusUnknownProperty = -6003;
// The caller's buffer is too small for the value (a text reference needs 8 bytes).
constexpr OSStatus kStatusBadPropertySize = -6004;
// The server refused or failed to create or run the stream.
constexpr OSStatus kStatusRefused = -6005;
// No IO procedure with that id is registered on the device.
constexpr OSStatus kStatusUnknownIOProc = -6006;
// The operation is not available on this object (a write to anything but a tap).
constexpr OSStatus kStatusUnsupported = -6007;
// The server did not answer in time.
constexpr OSStatus kStatusTimedOut = -6008;
// The device has no input to capture from.
constexpr OSStatus kStatusNoInput = -6009;

// Process taps, aggregate devices and the IO procedures on those.
constexpr OSStatus kTapNoAudioServer = -2001;      // no audio server reachable
constexpr OSStatus kTapUnknownObject = -2002;      // no tap, aggregate device or IO procedure with that id
constexpr OSStatus kTapBadDescription = -2003;     // a description lacks an entry or names an unknown tap
constexpr OSStatus kTapMainDeviceNoSink = -2004;   // the main sub-device UID names no output device
constexpr OSStatus kTapRefusedByServer = -2005;    // the server refused the capture node
constexpr OSStatus kTapAlreadyDelivering = -2006;  // another IO procedure runs on that aggregate device
constexpr OSStatus kTapBadProperty = -2007;        // a property a tap does not have, or a wrong size

}  // namespace quorvel::platform
