#include "tickfiles/read_tick_file.hpp"

#include "tickfiles/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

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

// Reads `path` with a little more address space than the process already
// has; 0 when the read reported that memory ran out.
int readWithLittleMemoryLeft(const std::string& path) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  rlimit limit{used + (rlim_t{256} << 20), used + (rlim_t{256} << 20)};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  TickFileRead read = readTickFile(path, std::size_t{2} << 30);
  return read.error == "cannot read " + path + ": out of memory" && read.content.empty() ? 0 : 1;
}

// A file within the cap that does not fit in the memory left is reported
// unreadable instead of ending the process. The sanitizers reserve terabytes
// of address space, so there the limit cannot be set.
TEST(ReadTickFile, AFileTooLargeForTheMemoryLeftIsUnreadable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
  TempDir dir;
  const std::string path = (dir.path / "huge.json").string();
  writeFile(dir.path / "huge.json", "[");
  std::filesystem::resize_file(path, std::uintmax_t{1} << 30);  // sparse: no disk used
  EXPECT_EXIT(::_exit(readWithLittleMemoryLeft(path)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quotecheck
