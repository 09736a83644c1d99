#include <string.h>

#include <cerrno>

#include "platform/glibc_error_words.h"
#include "platform/os_error.h"

namespace vask::platform {
namespace {

#if defined(__GLIBC__)
std::string message_of(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}
#else
// Another C library (musl, in the self-contained program) words many errors
// differently ("I/O error" for "Input/output error"). The program words them
// as glibc does on every build, so what users and their scripts read does
// not depend on which build they run.
std::string message_of(int code) { return glibc_error_words(code); }
#endif

}  // namespace

std::string os_error_text(int code) { return message_of(code) + " (os error " + std::to_string(code) + ")"; }

int last_os_error() { return errno; }

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace vask::platform
