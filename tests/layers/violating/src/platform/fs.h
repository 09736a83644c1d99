#include "base/ci_error.h"
#include "cli/ci_error.h"
#include "platform/fs.h"
