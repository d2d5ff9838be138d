#include "activity/window_ancestor.h"

namespace quorvel {
namespace {

// As deep as an application root's walk goes.
constexpr int kMaxClimbs = 30;

}  // namespace

int32_t windowAncestor(int32_t root, const AncestryReads& reads) {
    auto session = reads.session(root);
    if (!session) return 0;
    int32_t current = root;
    for (int climb = 0; climb < kMaxClimbs; ++climb) {
        int32_t up = reads.parent(current);
        // Init and whatever runs outside the session are nobody's window.
        if (up <= 1 || reads.session(up) != session) return 0;
        int32_t upRoot = reads.root(up);
        if (upRoot != root && reads.showsWindows(upRoot)) return upRoot;
        current = up;
    }
    return 0;
}

}  // namespace quorvel
