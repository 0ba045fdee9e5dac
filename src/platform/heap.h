#pragma once

namespace meshdeck {

// Hands the memory freed on any thread back to the system instead of keeping it in the
// allocator's arenas (after a fetch's bodies and decoder buffers, a stream's first
// document). Nothing under a sanitizer, whose allocator is not glibc's.
void trimHeap();

}  // namespace meshdeck
