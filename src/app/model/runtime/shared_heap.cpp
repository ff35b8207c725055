/*
 * Limits malloc to one arena where M_ARENA_MAX is defined, else does nothing.
 */
#include "app/model/runtime/shared_heap.h"

#include <malloc.h>

namespace quv::app {

void shareOneHeap() {
#ifdef M_ARENA_MAX
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace quv::app
