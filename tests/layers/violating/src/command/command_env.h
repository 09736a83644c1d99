#include "api/ci_client.h"
#include "context/repository.h"
#include "polling/poll_loop.h"
