#pragma once

#include <string>

namespace kelvo {

// The programs' memory allocator. Where the build links mimalloc (Debian's libmimalloc2.0),
// it takes the place of the C library's malloc for the whole process, Qt included. A large
// listing is a million small blocks made at once, and on a virtual machine every fresh page
// of them costs a fault of tens of microseconds: setUp() lets mimalloc ask the kernel for its
// memory in transparent huge pages, where the system grants them on request (THP "madvise"
// or "always"), so such a listing faults 512 times less. Without mimalloc both do nothing.
class Heap {
  public:
    // First thing in main, before the program's work allocates much.
    static void setUp();
    // "mimalloc 2.0.9" or "glibc malloc": for the benchmarks' headers.
    static std::string allocator();
};

}  // namespace kelvo
