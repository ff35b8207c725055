#include <QString>
#include "mid/b.h"
#include "other/c.h"
#include "high/d.h"
#include "nowhere/x.h"
