#include "main/entry.h"
#include "status/watch_status.h"
