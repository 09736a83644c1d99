#include "command/command_env.h"
#include "status/document_equality.h"
