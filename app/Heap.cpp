#include "app/Heap.h"

#ifdef KELVO_HAVE_MIMALLOC
#include <mimalloc.h>
#endif

namespace kelvo {

void Heap::setUp() {
#ifdef KELVO_HAVE_MIMALLOC
    // segments of 2 MiB multiples are advised as huge pages; where the kernel gives none,
    // they are ordinary pages as before
    mi_option_enable(mi_option_large_os_pages);
#endif
}

std::string Heap::allocator() {
#ifdef KELVO_HAVE_MIMALLOC
    const int version = mi_version();
    return "mimalloc " + std::to_string(version / 100) + "." + std::to_string(version / 10 % 10) +
           "." + std::to_string(version % 10);
#else
    return "glibc malloc";
#endif
}

}  // namespace kelvo
