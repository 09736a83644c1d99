#include "base/ci_error.h"
#include "platform/fs.h"
