#include "support/temp_dir.h"

#include <stdexcept>
#include <system_error>

#include "platform/fs.h"

namespace vask::testing {

TempDir::TempDir() {
  // A random name, created only if nothing has it yet, as mkdtemp does, in
  // a way every platform offers.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto bytes = platform::random_bytes(6);
    if (!bytes) throw std::runtime_error("no random bytes: " + bytes.error().message);
    std::string name = "vask-test-";
    for (unsigned char b : *bytes) name += kLetters[b % (sizeof kLetters - 1)];
    const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
    if (std::filesystem::create_directory(candidate)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no fresh temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only directories behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vask::testing
