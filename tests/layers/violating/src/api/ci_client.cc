#include "cli/cli.h"
#include "command/command_env.h"
