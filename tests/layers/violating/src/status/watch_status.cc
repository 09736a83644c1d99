#include "main/entry.h"
#include "api/ci_client.h"
