// The program's memory policy: every thread allocates from the one heap the main thread uses. glibc gives each
// new thread an arena of its own by default; such an arena grows a page at a time and hands a freed block back
// to the system as soon as a whole stretch of it is free, so a large value built on a worker (a session's
// transcript, read off the GUI thread) faulted all its pages in afresh on every read, where the main heap
// keeps freed memory for the next one. Worker threads hand most of what they build to the GUI thread, so one
// heap also keeps that memory where the GUI thread frees and reuses it.
#pragma once

namespace quv::app {

// Call first thing in main, before any other thread starts: an arena a thread already took stays its own.
void shareOneHeap();

}  // namespace quv::app
