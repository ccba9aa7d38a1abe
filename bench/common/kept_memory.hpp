// Freed memory kept by the process, for the plain loops measured against the library: the
// library's runtime keeps the large blocks an operation frees for the next call, so a plain loop
// that allocates its grids afresh on every call would pay the operating system's first touch of
// every page each time, which measures the allocator rather than the loops.
// Calling keep_freed_memory() (before the first allocation of the grids) sets the C library's
// allocator to take every block from its heap (no separate mappings) and never to return freed
// memory to the system (a trim threshold of -1 switches trimming off).
#pragma once

#include <malloc.h>

namespace bench {

inline void keep_freed_memory() {
    static const bool kept = mallopt(M_MMAP_MAX, 0) == 1 && mallopt(M_TRIM_THRESHOLD, -1) == 1;
    (void)kept;
}

}  // namespace bench
