// Chromium inside Qt WebEngine frees some of its objects through a base type without a virtual destructor and
// keeps process-wide objects (its own, fontconfig's) to the end: neither is ours, so those two checks are off
// in these tests.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }
