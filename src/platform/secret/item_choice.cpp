#include "platform/secret/item_choice.h"

#include <algorithm>

namespace quorvel::platform {

const StoredItem* chosenItem(const std::vector<StoredItem>& items) {
    auto earlier = [](const StoredItem& a, const StoredItem& b) {
        if (a.created != b.created) return a.created < b.created;
        return std::lexicographical_compare(a.secret.begin(), a.secret.end(), b.secret.begin(), b.secret.end());
    };
    auto chosen = std::min_element(items.begin(), items.end(), earlier);
    return chosen == items.end() ? nullptr : &*chosen;
}

}  // namespace quorvel::platform
