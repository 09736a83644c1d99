#include "base/utf8.h"
#include "api/ci_client.h"
#include "platform/fs.h"
#include "text/x.h"
