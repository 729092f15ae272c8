#include "tickfiles/read_tick_file.hpp"

#include "tickfiles/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quotecheck {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(ReadTickFile, ReadsARegularFileWhole) {
  TempDir dir;
  std::string content;
  for (int i = 0; content.size() < 300'000; ++i) content += std::to_string(i * 7919 % 10007) + ',';
  writeFile(dir.path / "ticks.json", content);

  TickFileRead read = readTickFile((dir.path / "ticks.json").string());

  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.content, content);
}

// Files under /proc report size 0 yet have content: the size is only a hint
// and reading goes on to end of file, and the cap still holds.
TEST(ReadTickFile, ReadsToEndOfFileWhateverTheSizeSays) {
  TickFileRead whole = readTickFile("/proc/self/status");
  EXPECT_EQ(whole.error, "");
  EXPECT_NE(whole.content.find("Name:"), std::string::npos);

  TickFileRead capped = readTickFile("/proc/self/status", 16);
  EXPECT_NE(capped.error, "");
  EXPECT_EQ(capped.content, "");
}

TEST(ReadTickFile, SizeCapIsInclusive) {
  TempDir dir;
  const std::string content(100, 'x');
  writeFile(dir.path / "full.json", content);
  writeFile(dir.path / "empty.json", "");

  struct Case {
    const char* file;
    std::size_t cap;
    bool readable;
  };
  const Case cases[] = {
      {"full.json", 100, true},
      {"full.json", 99, false},
      {"full.json", 1, false},
      {"empty.json", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cap " + std::to_string(c.cap));
    TickFileRead read = readTickFile((dir.path / c.file).string(), c.cap);
    EXPECT_EQ(read.error.empty(), c.readable) << read.error;
    EXPECT_EQ(read.content, c.readable ? readFile(dir.path / c.file) : "");
  }
}

// Anything but a regular file is unreadable; a FIFO must not block the
// opening and a device must not be read from.
TEST(ReadTickFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path / "fifo.json").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path / "dir.json");

  const std::string paths[] = {
      (dir.path / "missing.json").string(),
      (dir.path / "fifo.json").string(),
      (dir.path / "dir.json").string(),
      "/dev/zero",
      "/dev/null",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    TickFileRead read = readTickFile(path);
    EXPECT_NE(read.error, "");
    EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
    EXPECT_EQ(read.content, "");
  }
}

}  // namespace
}  // namespace quotecheck
