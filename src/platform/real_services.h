// The real Linux platform, installed once by main.
#pragma once

#include "base/globals.h"
#include "platform/platform.h"

namespace quorvel::platform {

// Clears what the audio library would read from our own environment.
void prepareEnvironment();
Services realServices();
// The responsible-process resolver, or nothing where the system has none.
ResponsibleFunction responsibleResolver();

}  // namespace quorvel::platform
