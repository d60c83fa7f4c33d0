// The benchmark programs set the allocator up as the client's programs do in their main.
#include "app/Heap.h"

namespace {

const bool heapSetUp = (kelvo::Heap::setUp(), true);

}  // namespace
