// Which of several items with the same service and account holds the key:
// the same one in every process, whatever order the service lists them in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/secure_bytes.h"

namespace quorvel::platform {

struct StoredItem {
    uint64_t created = 0;  // whole seconds since the epoch
    SecureBytes secret;
};

// The earliest created, ties broken by the smallest secret bytes; nothing
// when there are no items.
const StoredItem* chosenItem(const std::vector<StoredItem>& items);

}  // namespace quorvel::platform
