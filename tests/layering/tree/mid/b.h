#include "low/a.h"
#include "b_local.h"
#include "other/c.h"
