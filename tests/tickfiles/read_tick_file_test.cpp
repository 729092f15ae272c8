#include "tickfiles/read_tick_file.hpp"
#include "tickfiles/tick_files.hpp"

#include "json/json_repair.hpp"
#include "json/tick_decode.hpp"
#include "support/tick_list_whole.hpp"

#include "support/case_name.hpp"
#include "tickfiles/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace quotecheck {
namespace {

using testing::TempDir;
using testing::writeFile;

std::string tickText(int i, std::string_view lp = "LMAX") {
  return R"({"type":"quote","symbol":"XAUUSD","bid":)" + std::to_string(2000 + i) +
         R"(.25,"ask":2001.5,"spread":0.5,"timestamp":)" + std::to_string(1765771200 + i) +
         R"(,"lp":")" + std::string(lp) + R"("})";
}

// A file many pieces long is read to its end: every tick counted, the last
// one kept.
TEST(ReadTickFile, ReadsARegularFileInPieces) {
  TempDir dir;
  std::string content = "[";
  for (int i = 0; i < 5000; ++i) content += (i ? ",\n" : "") + tickText(i);
  content += "]\n";
  ASSERT_GT(content.size(), 4 * kTickFilePiece);
  writeFile(dir.path / "ticks.json", content);

  TickFileRead read = readTickFile((dir.path / "ticks.json").string());

  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.ticks.count, 5000u);
  EXPECT_EQ(read.ticks.last.Bid, 6999.25);
  EXPECT_EQ(read.ticks.last.Timestamp, 1765771200 + 4999);
  EXPECT_EQ(read.ticks.last.LP, "LMAX");
}

// Files under /proc report size 0 yet have content: reading goes on to end of
// file whatever the size says.
TEST(ReadTickFile, ReadsToEndOfFileWhateverTheSizeSays) {
  TickFileRead read = readTickFile("/proc/self/status");
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.ticks.count, 0u);  // read, but not JSON
  EXPECT_NE(read.ticks.error, "");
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
    EXPECT_EQ(read.ticks.count, 0u);
  }
}

// A regular file whose reading fails (here at its first byte) is unreadable.
TEST(ReadTickFile, AReadErrorMakesTheFileUnreadable) {
  TickFileRead read = readTickFile("/proc/self/mem");
  EXPECT_EQ(read.error.rfind("cannot read /proc/self/mem: ", 0), 0u) << read.error;
  EXPECT_EQ(read.ticks.count, 0u);
}

// How a dated file that cannot be read is classified: by the error the
// system gave, whatever the words say.
TEST(FindTicks, AFileThatIsNotReadIsClassifiedByItsError) {
  TempDir dir;
  const std::string date = "2026-03-02";
  auto dated = [&](const std::filesystem::path& directory) { return directory / (date + ".json"); };
  std::filesystem::create_directories(dir.path / "absent");
  std::filesystem::create_directories(dir.path / "read");
  writeFile(dated(dir.path / "read"), "[" + tickText(1) + "]");
  std::filesystem::create_directories(dated(dir.path / "directory"));
  std::filesystem::create_directories(dir.path / "fifo");
  ASSERT_EQ(::mkfifo(dated(dir.path / "fifo").c_str(), 0600), 0);
  writeFile(dir.path / "file-for-directory", "");
  const struct {
    const char* name;
    std::filesystem::path directory;
    TickFileFailure failure;
  } cases[] = {
      {"read", dir.path / "read", TickFileFailure::none},
      {"no file yet", dir.path / "absent", TickFileFailure::missing},
      {"no directory", dir.path / "nowhere", TickFileFailure::missing},
      {"a file where the directory should be", dir.path / "file-for-directory",
       TickFileFailure::missing},
      {"a directory", dir.path / "directory", TickFileFailure::notRegularFile},
      {"a FIFO", dir.path / "fifo", TickFileFailure::notRegularFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TickFileFinding finding =
        findTicks(c.directory.string(), date, std::chrono::steady_clock::time_point::max());
    EXPECT_EQ(finding.failure, c.failure);
    EXPECT_EQ(finding.date, date);
  }
  // A read that fails after the opening: an I/O error is none of the above.
  EXPECT_EQ(readTickFile("/proc/self/mem").failure, TickFileFailure::other);
  // A deadline already past cuts the reading of a file that is there.
  EXPECT_EQ(findTicks((dir.path / "read").string(), date, std::chrono::steady_clock::now()).failure,
            TickFileFailure::cut);
}

// The dated file in `directory`, found by a process that may not read it:
// a user without rights when running as root, which reads anything.
int failureWithoutPermission(const std::filesystem::path& directory, const std::string& date) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 100;
  const TickFileFinding finding =
      findTicks(directory.string(), date, std::chrono::steady_clock::time_point::max());
  return static_cast<int>(finding.failure);
}

// A file there that we may not read is not a missing one.
TEST(FindTicks, AFileWeMayNotReadIsAPermissionFailure) {
  TempDir dir;
  const std::string date = "2026-03-02";
  const std::filesystem::path file = dir.path / (date + ".json");
  writeFile(file, "[" + tickText(1) + "]");
  std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
  std::filesystem::permissions(file, std::filesystem::perms::none);
  EXPECT_EXIT(::_exit(failureWithoutPermission(dir.path, date)),
              ::testing::ExitedWithCode(static_cast<int>(TickFileFailure::permission)), "");
}

// Reads `path` with little more address space than the process already has;
// 0 when the file was read.
int readWithLittleMemoryLeft(const std::string& path) {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
  rlimit limit{used + (rlim_t{64} << 20), used + (rlim_t{64} << 20)};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  TickFileRead read = readTickFile(path);
  return read.error.empty() && read.ticks.count == 1 ? 0 : 1;
}

// The file is never held whole, so one far larger than the memory left (and
// larger than any cap there used to be) is still read. The sanitizers
// reserve terabytes of address space, so there the limit cannot be set.
TEST(ReadTickFile, AFileLargerThanTheMemoryLeftIsRead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
  TempDir dir;
  const std::string path = (dir.path / "huge.json").string();
  // One tick, then white space to 300 MiB: spaces are not sparse, so the
  // file takes disk; a tick and a sparse hole of zeros would be a syntax
  // error instead.
  {
    std::ofstream out(path, std::ios::binary);
    out << "[" << tickText(1);
    const std::string blanks(1 << 20, ' ');
    for (int i = 0; i < 300; ++i) out << blanks;
    out << "]";
  }
  EXPECT_EXIT(::_exit(readWithLittleMemoryLeft(path)), ::testing::ExitedWithCode(0), "");
}

// One text or number far beyond the memory left is no more trouble: a text
// keeps its first MiB, a number literal that long is no number.
TEST(ReadTickFile, AHugeTextOrNumberInAFileLargerThanTheMemoryLeftIsRead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
  const struct {
    const char* start;
    char filler;  // 100 MiB of it
    const char* end;
  } members[] = {{R"("lp":")", 'x', R"(")"}, {R"("bid":1)", '0', ""}};
  for (const auto& [start, filler, end] : members) {
    SCOPED_TRACE(start);
    TempDir dir;
    const std::string path = (dir.path / "huge.json").string();
    {
      std::ofstream out(path, std::ios::binary);
      out << R"([{"ask":2,)" << start;
      const std::string chunk(1 << 20, filler);
      for (int i = 0; i < 100; ++i) out << chunk;
      out << end << "}]";
    }
    EXPECT_EXIT(::_exit(readWithLittleMemoryLeft(path)), ::testing::ExitedWithCode(0), "");
  }
}

// A long text keeps its first MiB, cut where a character begins; a number
// literal of more than 4096 characters is an error for its field, the other
// fields still apply.
TEST(ReadTickFile, ALongTextIsCutAtACharacterAndAHugeNumberIsNoNumber) {
  std::string text;
  while (text.size() < 3 * (1 << 20)) text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  for (std::size_t piece : {std::size_t{7}, kTickFilePiece}) {
    SCOPED_TRACE(piece);
    TempDir dir;
    writeFile(dir.path / "long.json", R"([{"lp":")" + text + R"(","ask":2}])");
    TickFileRead read = readTickFile((dir.path / "long.json").string(), piece);
    EXPECT_EQ(read.ticks.error, "");
    const std::string& lp = read.ticks.last.LP;
    EXPECT_LE(lp.size(), std::size_t{1} << 20);
    EXPECT_GT(lp.size(), (std::size_t{1} << 20) - 4);
    EXPECT_TRUE(lp == text.substr(0, lp.size())) << "not the text's start";
    EXPECT_EQ(unfinishedSequence(lp), 0u) << "cut inside a character";
    EXPECT_EQ(read.ticks.last.Ask, 2);
  }

  const std::string digits = "1." + std::string(4094, '0');  // 4096 characters
  const struct {
    std::string literal;
    const char* error;  // empty: the number is read
  } numbers[] = {
      {digits, ""},
      {digits + "0", R"(tick at index 0, field "bid": 1.00000000000000000000000000000000000000... )"
                     R"(is too long for a number (4097 characters))"},
      {"0." + std::string(5 << 20, '0') + "1", R"(tick at index 0, field "bid": )"},
  };
  for (const auto& n : numbers) {
    TempDir dir;
    writeFile(dir.path / "number.json", R"([{"ask":2,"bid":)" + n.literal + R"(,"lp":"L"}])");
    TickFileRead read = readTickFile((dir.path / "number.json").string());
    EXPECT_EQ(read.ticks.count, 1u);
    EXPECT_EQ(read.ticks.last.LP, "L");
    EXPECT_EQ(read.ticks.last.Ask, 2);
    EXPECT_EQ(read.ticks.error.rfind(n.error, 0), 0u) << read.ticks.error;
    EXPECT_EQ(read.ticks.error.empty(), *n.error == 0) << read.ticks.error;
    EXPECT_EQ(read.ticks.last.Bid, *n.error ? 0 : 1);
  }
}

// The cap falls before, inside or just after a 2-, 3- or 4-byte character:
// the text keeps its first MiB up to where a cut character begins, and the
// whole character when it ends on the cap. The same for a feed message and a
// file read in pieces.
TEST(ReadTickFile, TheTextCapNeverCutsACharacter) {
  constexpr std::size_t cap = std::size_t{1} << 20;
  struct Case {
    std::string character;
    std::size_t bytesBeforeCap;  // of the character
  };
  std::vector<Case> cases;
  for (const char* character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"})
    for (std::size_t before = 0; before <= std::string_view(character).size(); ++before)
      cases.push_back({character, before});
  for (const Case& c : cases) {
    const std::size_t leadIn = cap - c.bytesBeforeCap;
    SCOPED_TRACE(std::to_string(c.character.size()) + "-byte character, lead-in of " +
                 std::to_string(leadIn) + " bytes");
    const std::string text = std::string(leadIn, 'a') + c.character + "\xC3\xA9 and more";
    const std::size_t kept = c.bytesBeforeCap == c.character.size() ? cap : leadIn;
    const std::string expected = text.substr(0, kept);

    TickDecode message = decodeTick(tickText(1, text));
    EXPECT_EQ(message.error, "");
    EXPECT_EQ(message.tick.LP.size(), kept) << "feed message";
    EXPECT_TRUE(message.tick.LP == expected) << "feed message: not the text's start";

    TempDir dir;
    writeFile(dir.path / "ticks.json", "[" + tickText(1, text) + "]");
    TickFileRead read = readTickFile((dir.path / "ticks.json").string());
    EXPECT_EQ(read.ticks.error, "");
    EXPECT_EQ(read.ticks.last.LP.size(), kept) << "tick file";
    EXPECT_TRUE(read.ticks.last.LP == expected) << "tick file: not the text's start";
  }
}

// What the backends' own encoders write, each as the last tick of a file.
struct TickFileCase {
  const char* name;
  std::string content;
  std::size_t count;
  std::string lp;  // of the last tick
};

void PrintTo(const TickFileCase& c, std::ostream* os) {
  *os << c.name;
}

std::string fileWithLp(std::string_view lpJson) {
  return "[" + tickText(0) + "," + R"({"bid":1,"lp":")" + std::string(lpJson) + R"("}])";
}

// The last tick's provider name written so that the byte at `boundary`
// begins `tail` (a multi-byte character or an escape): the piece boundary
// falls inside it.
std::string splitAt(std::size_t boundary, std::string_view tail, std::size_t into) {
  std::string text = "[" + tickText(0) + R"(,{"bid":1,"lp":")";
  text.append(boundary - into - text.size(), 'a');
  return text + std::string(tail) + R"("}])";
}

// The provider name splitAt(boundary, tail, into) decodes to, with `tail`
// read as `decoded`.
std::string lpOfSplit(std::size_t boundary, std::size_t into, std::string_view decoded) {
  const std::string head = "[" + tickText(0) + R"(,{"bid":1,"lp":")";
  return std::string(boundary - into - head.size(), 'a') + std::string(decoded);
}

// Nesting of `levels` in all: the array, a tick and arrays inside a member
// that no field uses.
std::string nestedFile(int levels) {
  return R"([{"x":)" + std::string(levels - 2, '[') + std::string(levels - 2, ']') +
         R"(,"bid":1,"lp":"N"}])";
}

std::string thousandsWithBadTicks() {
  std::string text = "[";
  for (int i = 0; i < 3000; ++i) {
    std::string_view lp = i == 1000 ? "Z\xF6rv" : i == 2000 ? "\\ud800" : "LMAX";
    text += (i ? "," : "") + tickText(i, lp);
  }
  return text + "]";
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

const TickFileCase tickFileCases[] = {
    {"plain name", fileWithLp("LMAX"), 2, "LMAX"},
    {"Latin-1 byte", fileWithLp("Z\xF6rv"), 2, "Z" + kReplacement + "rv"},
    {"stray continuation byte", fileWithLp("a\x80"), 2, "a" + kReplacement},
    {"sequence cut short", fileWithLp("\xE2\x82x"), 2, kReplacement + kReplacement + "x"},
    {"lead byte at the end of the file", "[" + tickText(0) + R"(,{"lp":"CC)" + "\xF1\"}]", 2,
     "CC" + kReplacement},
    {"overlong form", fileWithLp("\xC0\xAF"), 2, kReplacement + kReplacement},
    {"surrogate in UTF-8", fileWithLp("\xED\xA0\x80"), 2,
     kReplacement + kReplacement + kReplacement},
    {"byte above F4", fileWithLp("\xF5\x80\x80\x80"), 2,
     kReplacement + kReplacement + kReplacement + kReplacement},
    {"valid multi-byte text", fileWithLp("Z\xC3\xB6rv \xF0\x9F\x98\x80"), 2,
     "Z\xC3\xB6rv \xF0\x9F\x98\x80"},
    {"lone high surrogate escape", fileWithLp("\\ud800"), 2, kReplacement},
    {"lone low surrogate escape", fileWithLp("\\uDC00x"), 2, kReplacement + "x"},
    {"high surrogate before a letter", fileWithLp("\\ud800A"), 2, kReplacement + "A"},
    {"high surrogate before another escape", fileWithLp("\\ud800\\n"), 2, kReplacement + "\n"},
    {"high surrogate before another high", fileWithLp("\\ud800\\ud83d\\ude00"), 2,
     kReplacement + "\xF0\x9F\x98\x80"},
    {"valid surrogate pair", fileWithLp("\\ud83d\\ude00"), 2, "\xF0\x9F\x98\x80"},
    {"escaped backslash before u", fileWithLp("\\\\ud800\\ud800"), 2, "\\ud800" + kReplacement},
    {"lone surrogate in a key", R"([{"\ud800":1,"lp":"K"}])", 1, "K"},
    {"10,000 levels", nestedFile(10000), 1, "N"},
    {"10,001 levels", nestedFile(10001), 0, ""},
    {"invalid UTF-8 outside a string", "[" + tickText(0) + "\xFF]", 0, ""},
    {"lone surrogate outside a string", "[" + tickText(0) + ",\\ud800]", 0, ""},
    {"one bad tick among thousands", thousandsWithBadTicks(), 3000, "LMAX"},
    {"two-byte character across the piece boundary", splitAt(kTickFilePiece, "\xC3\xB6", 1), 2,
     lpOfSplit(kTickFilePiece, 1, "\xC3\xB6")},
    {"four-byte character across the piece boundary",
     splitAt(kTickFilePiece, "\xF0\x9F\x98\x80", 2), 2,
     lpOfSplit(kTickFilePiece, 2, "\xF0\x9F\x98\x80")},
    {"invalid byte after the piece boundary", splitAt(kTickFilePiece, "\xC3(", 1), 2,
     lpOfSplit(kTickFilePiece, 1, kReplacement + "(")},
    {"surrogate pair across the piece boundary", splitAt(kTickFilePiece, "\\ud83d\\ude00", 8), 2,
     lpOfSplit(kTickFilePiece, 8, "\xF0\x9F\x98\x80")},
    {"lone surrogate across the piece boundary", splitAt(kTickFilePiece, "\\ud83dx", 3), 2,
     lpOfSplit(kTickFilePiece, 3, kReplacement + "x")},
};

class ReadTickFileCase : public ::testing::TestWithParam<TickFileCase> {};

TEST_P(ReadTickFileCase, ReadsWhatTheBackendWrote) {
  const TickFileCase& c = GetParam();
  TempDir dir;
  writeFile(dir.path / "ticks.json", c.content);
  TickFileRead read = readTickFile((dir.path / "ticks.json").string());
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.ticks.count, c.count) << read.ticks.error;
  EXPECT_EQ(read.ticks.last.LP, c.lp);
  // The same text decoded whole agrees.
  EXPECT_EQ(summariseTickList(c.content).count, c.count);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadTickFileCase, ::testing::ValuesIn(tickFileCases),
                         [](const auto& info) { return caseName(info.param.name); });

// An escape, or a multi-byte character, that begins a few bytes before a
// piece boundary and is followed by more multi-byte text than the parser's
// own 4 KiB buffer holds: resuming inside either overran that buffer. The
// expected text is built as UTF-8 directly, not by any JSON decoder.
struct SplitCase {
  std::string name;
  std::string earlier;  // written earlier in the same string: an escape, or nothing
  std::string written;  // what the boundary falls into, as written in the file
  std::string decoded;  // the UTF-8 `written` stands for
  std::size_t before;   // bytes of `written` before the boundary
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<SplitCase> splitCases() {
  struct Split {
    const char* name;
    const char* earlier;
    const char* written;
    const char* decoded;      // of `written`
    std::size_t first, last;  // the splits tried: bytes before the boundary
  };
  const Split splits[] = {
      {"escape of two bytes", "", "\\u00e9", "\xC3\xA9", 1, 6},
      {"escape of three bytes", "", "\\u20AC", "\xE2\x82\xAC", 1, 6},
      {"escape of four bytes (surrogate pair)", "", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80", 1, 6},
      {"surrogate pair, boundary in its second escape", "", "\\ud83d\\ude00", "\xF0\x9F\x98\x80", 7,
       12},
      {"two-byte character", "", "\xC3\xB6", "\xC3\xB6", 1, 1},
      {"three-byte character", "", "\xE2\x82\xAC", "\xE2\x82\xAC", 1, 2},
      {"four-byte character", "", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 1, 3},
      {"two-byte character after an escape", "\\t", "\xC3\xB6", "\xC3\xB6", 1, 1},
      {"three-byte character after an escape", "\\t", "\xE2\x82\xAC", "\xE2\x82\xAC", 1, 2},
      {"four-byte character after an escape", "\\t", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 1, 3},
  };
  std::vector<SplitCase> cases;
  for (const Split& e : splits) {
    for (std::size_t before = e.first; before <= e.last; ++before)
      cases.push_back({std::string(e.name) + " " + std::to_string(before) + " before the boundary",
                       e.earlier, e.written, e.decoded, before});
  }
  return cases;
}

// 8 KiB and more of two-, three- and four-byte characters.
std::string multiByteText() {
  std::string text;
  while (text.size() < 9 * 1024) text += "\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80 ";
  return text;
}

class SplitAtPieceBoundary : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtPieceBoundary, DecodesAsWritten) {
  const SplitCase& c = GetParam();
  const std::string after = multiByteText();
  std::string head = "[" + tickText(0) + R"(,{"bid":1,"lp":")" + c.earlier;
  const std::size_t filler = kTickFilePiece - c.before - head.size();
  TempDir dir;
  writeFile(dir.path / "ticks.json",
            head + std::string(filler, 'a') + c.written + after + R"("}])");

  TickFileRead read = readTickFile((dir.path / "ticks.json").string());

  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.ticks.error, "");
  EXPECT_EQ(read.ticks.count, 2u);
  const std::string expected =
      (c.earlier.empty() ? "" : "\t") + std::string(filler, 'a') + c.decoded;
  EXPECT_TRUE(read.ticks.last.LP == expected + after)
      << "the provider name differs from what was written; its length is "
      << read.ticks.last.LP.size() << ", not " << (expected + after).size();
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAtPieceBoundary, ::testing::ValuesIn(splitCases()),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace quotecheck
