// Chromium inside Qt WebEngine (the browser scenarios) frees some of its objects through a base type without a
// virtual destructor and leaves allocations of its own, fontconfig's and its generated code at exit: none is
// ours, so the type check and the leak report are off in this program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }
