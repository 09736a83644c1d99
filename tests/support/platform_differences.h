#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Where what a test expects differs between Windows and POSIX systems, the
// difference is written down here once, and the tests ask for it.
namespace vask::testing {

// How the program prints a path under an output directory it resolved
// itself: on Windows the extended-length form ("\\?\C:\out\a.txt", every
// separator a backslash), elsewhere the path unchanged.
std::string printed_path(const std::filesystem::path& path);

// The operating system's failure texts that the tests provoke, as this
// platform words and numbers them.
std::string exists_failure();                // something already has the name
std::string missing_directory_failure();     // a directory on the way is missing
// ... missing, and its name holds a double quote, a tab and a line feed,
// which Windows refuses in any name
std::string missing_oddly_named_directory_failure();
std::string directory_at_target_failure();   // a file cannot replace a directory
std::string file_on_the_way_failure();       // a file stands where a directory should

// A path as it appears between the double quotes of a failure text, for a
// path of printable characters only: every backslash doubled.
std::string escaped_path(std::string path);

// Whether the file system has FIFOs (named pipes among the files), and
// makes one at `path`; Windows has none.
bool file_system_has_fifos();
bool make_fifo(const std::filesystem::path& path);

// Whether this test program can make symbolic links. Under wine
// CreateSymbolicLinkW reports success and makes nothing; on Windows without
// the privilege it fails.
bool can_make_symlinks();
inline constexpr char kNoSymlinks[] =
    "this test program cannot make symbolic links here (wine makes none); links are covered end to end";

// Whether this test program can start the Linux programs some tests need
// (node as a reference, git). A Windows test program under wine cannot.
bool linux_programs_run_here();
inline constexpr char kNoLinuxPrograms[] =
    "needs a program (node, git) that is a Linux program here, which a Windows test program cannot start";

// The directories OpenSSL compiles in for its configuration file and default
// certificate store, its engines and its provider modules: places only an
// administrator can write, Debian's own on Linux, OpenSSL's Windows default
// under "Common Files" on Windows.
struct OpenSslDirectories {
  std::string config;
  std::string engines;
  std::string modules;
};
OpenSslDirectories openssl_directories();

// Sets an environment variable of this process for one test and puts the
// old value back (or removes it again) afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_value_ = false;
  std::string old_;
};

// Runs `body` with the process's standard output going to a new file at
// `path`, then puts the old standard output back.
void with_standard_output_in_file(const std::filesystem::path& path, const std::function<void()>& body);

// A file that reads as empty and swallows what is written: "/dev/null", or
// "NUL" on Windows.
const char* null_device();

}  // namespace vask::testing
