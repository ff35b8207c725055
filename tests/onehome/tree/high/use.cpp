/*
 * Returns two literals: one equals `twice`, the other only begins with it.
 */
#include "low/texts.h"

const char* again() { return "kept twice"; }
const char* longer() { return "kept twice, and more after it"; }
