// Chromium inside Qt WebEngine (the browser scenarios) frees some of its objects through a base type without a
// virtual destructor and keeps objects of its threads (and fontconfig's) to the end: neither is ours, so the type check is off and
// the engine's own allocations are left out of the leak report in this program.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n"; }
