#include "status/watch_status.h"
#include "text/x.h"
