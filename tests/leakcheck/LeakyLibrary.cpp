// A library that leaves a block of 128 bytes behind, as the system's GL driver does. Built under
// two names: one the leak list (tests/lsan.supp) names, one it does not.
#include <cstdlib>

namespace {
void* g_kept = nullptr;
void* volatile g_dropped = nullptr;
}  // namespace

extern "C" {

// The block is kept only in the library's own static data, grown with realloc and never freed.
[[gnu::visibility("default")]] void QorLeakKeep() { g_kept = std::realloc(g_kept, 128); }

// The block is lost at once: its only pointer is dropped.
[[gnu::visibility("default")]] void QorLeakLose() {
  g_dropped = std::malloc(128);
  g_dropped = nullptr;
}
}
