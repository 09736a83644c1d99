#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/os_error.h"
#include "platform/output_buffer.h"
#include "support/files_on_disk.h"
#include "support/temp_dir.h"

namespace vask::platform {
namespace {

struct Written {
  bool stream_good = false;
  std::optional<WriteFailure> failure;
};

// Runs `body` with the process's standard output handle pointing at
// `handle`, through a fresh OutputBuffer, flushed at the end.
Written with_standard_output_on(HANDLE handle, const std::function<void(std::ostream&)>& body) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, handle);
  Written result;
  {
    OutputBuffer buffer;
    std::ostream out(&buffer);
    body(out);
    out.flush();
    result.stream_good = out.good();
    result.failure = buffer.failure();
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  return result;
}

// A file receives the UTF-8 bytes as they are: no "\r" before a line feed,
// nothing converted, in order across the buffer and past it.
TEST(OutputBufferWin32, AFileGetsTheBytesUnchangedInOrder) {
  testing::TempDir dir;
  const auto path = dir.path() / "out.txt";
  const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string small(10000, 's');
  const std::string large(100000, 'L');
  const std::string japanese = "\xE6\x88\x90\xE5\x8A\x9F\n";  // "成功" and a line feed
  const Written written = with_standard_output_on(file, [&](std::ostream& out) {
    out << japanese << small << 'c' << small << large << std::flush << "end\n";
  });
  CloseHandle(file);
  EXPECT_TRUE(written.stream_good);
  EXPECT_FALSE(written.failure.has_value());
  EXPECT_EQ(testing::read_file(path), japanese + small + "c" + small + large + "end\n");
}

TEST(OutputBufferWin32, RemembersWhyAWriteFailedAndFailsEveryLaterOne) {
  testing::TempDir dir;
  const auto path = dir.path() / "read-only-handle.txt";
  const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  bool later_write_failed = false;
  const Written written = with_standard_output_on(file, [&](std::ostream& out) {
    out << "lost\n" << std::flush;
    out.clear();
    out << "also lost\n";
    out.flush();
    later_write_failed = !out;
  });
  CloseHandle(file);
  EXPECT_FALSE(written.stream_good);
  EXPECT_TRUE(later_write_failed);
  ASSERT_TRUE(written.failure.has_value());
  EXPECT_EQ(written.failure->text, os_error_text(ERROR_ACCESS_DENIED));
  EXPECT_NE(written.failure->text.find(" (os error 5)"), std::string::npos) << written.failure->text;
  EXPECT_FALSE(written.failure->reader_gone);
  EXPECT_EQ(testing::read_file(path), "");
}

// A program started without standard output fails its first write with the
// system's text, as a closed descriptor does on Linux.
TEST(OutputBufferWin32, AMissingHandleFailsWithTheSystemsText) {
  for (HANDLE missing : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
    const Written written = with_standard_output_on(missing, [](std::ostream& out) { out << "lost\n"; });
    EXPECT_FALSE(written.stream_good);
    ASSERT_TRUE(written.failure.has_value());
    EXPECT_EQ(written.failure->text, os_error_text(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(written.failure->reader_gone);
  }
}

TEST(OutputBufferWin32, AClosedPipeIsAReaderThatWentAway) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  CloseHandle(read_end);
  const Written written =
      with_standard_output_on(write_end, [](std::ostream& out) { out << "nobody reads this\n"; });
  CloseHandle(write_end);
  EXPECT_FALSE(written.stream_good);
  ASSERT_TRUE(written.failure.has_value());
  EXPECT_TRUE(written.failure->reader_gone);
  EXPECT_TRUE(written.failure->text == os_error_text(ERROR_NO_DATA) ||
              written.failure->text == os_error_text(ERROR_BROKEN_PIPE))
      << written.failure->text;
}

}  // namespace
}  // namespace vask::platform
