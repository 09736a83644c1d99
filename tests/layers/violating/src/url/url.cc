#include "base/utf8.h"
#include "platform/process.h"
