#include "platform/heap.h"

#include <malloc.h>

namespace meshdeck {

void trimHeap() {
    // Under AddressSanitizer and ThreadSanitizer glibc's allocator is not the one in use;
    // trimming its unused arenas from several threads at once crashes there (under TSan a
    // glibc assertion at thread exit, seen once in the refresh tests).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
}

}  // namespace meshdeck
