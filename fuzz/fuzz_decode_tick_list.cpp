// Feeds arbitrary bytes to decodeTickList as a tick file, and the same text
// to the streaming reader in pieces. The last eight bytes of an input are not
// text: mixed with a hash of the text, they seed the sizes of the pieces,
// each drawn anew from 1 byte to 80 KiB, as many small as large. Half the
// pieces are aimed instead: they end up to 12 bytes after the next backslash
// or the next byte that starts a UTF-8 sequence, where Boost.JSON 1.81 fails
// to resume, and a later piece often brings more text than its 4 KiB buffer.
// (Mutations seldom touch the last bytes of a long input; the hash moves the
// boundaries with every change of the text too.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_check.hpp"
#include "json/tick_list_summary.hpp"
#include "support/tick_list_whole.hpp"

using namespace quotecheck;
using fuzz::require;

namespace {

constexpr std::size_t kSeedBytes = 8;
constexpr std::size_t kLargestPiece = 80 * 1024;

std::uint64_t textHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

bool startsSequence(char c) {
  return static_cast<unsigned char>(c) >= 0xC0;
}

struct PieceSizes {
  std::uint64_t state;

  std::uint64_t random() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // The size of the piece that starts `rest`.
  std::size_t next(std::string_view rest) {
    std::uint64_t z = random();
    std::size_t bits = z % 18;  // up to 128 KiB, cut to the largest piece
    std::size_t size =
        std::min<std::size_t>(kLargestPiece, 1 + (z >> 8) % (std::size_t{1} << bits));
    if ((z >> 40) % 2 == 0 || size >= rest.size()) return size;
    bool backslash = (z >> 41) % 2 == 0;
    auto aim = std::find_if(rest.begin() + size - 1, rest.end(),
                            [&](char c) { return backslash ? c == '\\' : startsSequence(c); });
    return static_cast<std::size_t>(aim - rest.begin()) + 1 + (z >> 42) % 12;
  }
};

void writeInPieces(TickListStream& stream, std::string_view text, PieceSizes sizes) {
  for (std::size_t at = 0, piece = 0; at < text.size(); at += piece) {
    piece = sizes.next(text.substr(at));
    writeTickListPiece(stream, text.substr(at, piece));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  PieceSizes sizes{0};
  if (size >= kSeedBytes) {
    text.remove_suffix(kSeedBytes);
    std::memcpy(&sizes.state, data + text.size(), kSeedBytes);
    sizes.state ^= textHash(text);
  }
  TickListDecode got = decodeTickList(text);

  // The tick file's way: the same text in pieces, only the count and the
  // last tick kept, agrees.
  LastTickSink last;
  TickListStream stream(last);
  writeInPieces(stream, text, sizes);
  TickListSummary summary = tickListSummary(last, finishTickList(stream));
  require(summary.count == got.ticks.size(), "the streamed count differs", summary.error);
  require(summary.last == (got.ticks.empty() ? MarketTick{} : got.ticks.back()),
          "the streamed last tick differs", summary.error);
  require(fuzz::isSyntaxError(summary.error) == fuzz::isSyntaxError(got.error),
          "the streamed text is judged differently", summary.error);

  bool wellFormed = false;
  boost::json::value value = fuzz::domParse(text, true, wellFormed);
  if (!wellFormed) {
    require(fuzz::isSyntaxError(got.error), "malformed text without a syntax error", got.error);
    require(got.ticks.empty(), "malformed text gave ticks", got.error);
    return 0;
  }
  require(!fuzz::isSyntaxError(got.error), "well-formed text reported as malformed", got.error);
  if (!value.is_array()) {
    require(got.ticks.empty(), "a text that is not an array gave ticks", got.error);
    require(value.is_null() == got.error.empty(), "only null decodes without error", got.error);
    return 0;
  }
  const boost::json::array& elements = value.get_array();
  require(got.ticks.size() == elements.size(), "elements lost or added", got.error);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].is_object()) {
      fuzz::checkAgainstObject(got.ticks[i], elements[i].get_object(), got.error);
    } else {
      require(got.ticks[i] == MarketTick{}, "an element that is not an object left fields filled",
              got.error);
      require(elements[i].is_null() || !got.error.empty(), "a non-object element gave no error",
              got.error);
    }
  }
  return 0;
}
