/*
 * Makes malloc extend the heap with 64 MiB of extra room.
 */
#include "platform/foundation/HeapGrowth.h"

#include <malloc.h>

namespace platform {

void growHeapInLargeSteps() { mallopt(M_TOP_PAD, 64 << 20); }

}  // namespace platform
