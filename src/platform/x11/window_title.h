// A window's title as UTF-8, from whichever property and encoding it came in.
#pragma once

#include <optional>
#include <string>

#include "platform/x11/compound_text.h"
#include "platform/x11/window_properties.h"
#include "platform/x11/x11_atoms.h"

namespace quorvel::platform::x11 {

std::string latin1ToUTF8(const std::string& bytes);

// _NET_WM_NAME (UTF-8) first, else WM_NAME by its type; nothing when neither is set.
std::optional<std::string> windowTitle(const std::optional<RawProperty>& netWmName,
                                       const std::optional<RawProperty>& wmName, const Atoms& atoms,
                                       CompoundTextDecoder& compoundText);

}  // namespace quorvel::platform::x11
