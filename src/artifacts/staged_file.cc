#include "artifacts/staged_file.h"

#include <utility>

#include "platform/interrupt.h"
#include "text/quoted_path.h"

namespace vask::artifacts {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameCharacters = 6;
constexpr unsigned kAttempts = 65536;
constexpr std::size_t kWritebackStep = std::size_t{8} << 20;

// Six characters drawn uniformly from the alphabet. Bytes from 248 up are
// dropped so that every character keeps the same chance (248 = 4 * 62).
Result<std::string> random_name() {
  std::string name = ".tmp";
  while (name.size() < 4 + kNameCharacters) {
    auto bytes = platform::random_bytes(16);
    if (!bytes) return bytes.error();
    for (unsigned char b : *bytes) {
      if (b >= 248 || name.size() == 4 + kNameCharacters) continue;
      name += kAlphabet[b % kAlphabet.size()];
    }
  }
  return name;
}

CiError at_path(const CiError& failure, std::string_view path) {
  return CiError{failure.message + " at path " + text::quoted_path(path), {}};
}

}  // namespace

StagedFile::StagedFile(std::string temp_path, platform::File file)
    : temp_path_(std::move(temp_path)),
      file_(std::move(file)),
      state_(State::pending) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : temp_path_(std::move(other.temp_path_)),
      file_(std::move(other.file_)),
      state_(std::exchange(other.state_, State::discarded)),
      unflushed_(std::exchange(other.unflushed_, 0)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    temp_path_ = std::move(other.temp_path_);
    file_ = std::move(other.file_);
    state_ = std::exchange(other.state_, State::discarded);
    unflushed_ = std::exchange(other.unflushed_, 0);
  }
  return *this;
}

StagedFile::~StagedFile() { discard(); }

Result<StagedFile> StagedFile::create_in(const std::string& directory) {
  auto made_absolute = platform::absolute_path(directory);
  if (!made_absolute) return made_absolute.error();
  const std::string& absolute = *made_absolute;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    auto name = random_name();
    if (!name) return name.error();
    std::string temp_path = platform::join_path(absolute, *name);
    // Created and named for removal in one step an interrupt cannot split:
    // from here until it is placed or removed, an interrupt removes it too.
    platform::InterruptsHeld held;
    auto created = platform::create_file_exclusive(temp_path);
    if (!created) return at_path(created.error(), temp_path);
    if (created->has_value()) {
      platform::set_interrupt_cleanup_path(temp_path.c_str());
      return StagedFile(std::move(temp_path), std::move(**created));
    }
  }
  return CiError{"too many temporary files exist at path " + text::quoted_path(absolute), {}};
}

Result<void> StagedFile::write_all(std::string_view bytes) {
  auto written = file_.write_all(bytes);
  if (!written) return at_path(written.error(), temp_path_);
  // Large files are synced before they are placed; starting the disk on
  // each few MiB as they arrive overlaps that work with the transfer.
  unflushed_ += bytes.size();
  if (unflushed_ >= kWritebackStep) {
    file_.start_writeback();
    unflushed_ = 0;
  }
  return success();
}

Result<void> StagedFile::sync() { return file_.sync(); }

Result<void> StagedFile::place(const std::string& target, bool replace) {
  {
    // An interrupt takes effect before this step, while the temporary file
    // is still registered, or after it, once the file is placed (or removed
    // when the rename fails); it never removes the temporary name once
    // another file may carry it.
    platform::InterruptsHeld held;
    platform::clear_interrupt_cleanup_path();
    auto renamed = replace ? platform::rename_replace(temp_path_, target)
                           : platform::rename_no_replace(temp_path_, target);
    if (!renamed) {
      discard();
      return renamed.error();
    }
  }
  file_.close();
  state_ = State::placed;
  // The rename is only durable once the directory entry is; a failure here
  // cannot undo the placement, so the file is reported as placed regardless.
  (void)platform::sync_directory(platform::containing_directory(target));
  return success();
}

void StagedFile::discard() {
  if (state_ != State::pending) return;
  (void)platform::remove_file(temp_path_);
  // Only after the removal: an interrupt in between must still find the path.
  platform::clear_interrupt_cleanup_path();
  file_.close();
  state_ = State::discarded;
}

}  // namespace vask::artifacts
