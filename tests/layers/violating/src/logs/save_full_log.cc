#include "artifacts/body_copy.h"
#include "artifacts/download.h"
#include "artifacts/staged_file.h"
