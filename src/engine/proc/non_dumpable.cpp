/*
 * Sets and reads the calling process's dumpable flag through prctl, keeping no state.
 */
#include "engine/proc/non_dumpable.h"

#include <sys/prctl.h>

namespace quv::non_dumpable {

bool mark() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

bool isDumpable() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0; }

}  // namespace quv::non_dumpable
