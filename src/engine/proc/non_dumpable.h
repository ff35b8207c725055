// Keeps this process's memory and its /proc files (environ, mem, maps, cmdline) from other processes of
// the same user, such as the commands it runs: the process is marked non-dumpable, which the kernel
// resets for a child when it executes a program, so the children themselves are not affected.
#pragma once

namespace quv::non_dumpable {

// Marks the calling process non-dumpable; false when the system refused.
bool mark();
// Whether the calling process is dumpable now.
bool isDumpable();

}  // namespace quv::non_dumpable
