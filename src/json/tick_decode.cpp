#include "json/tick_decode.hpp"
#include "json/tick_list_stream.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>

#include "json/json_key.hpp"
#include "json/json_repair.hpp"
#include "json/json_sax_handler.hpp"
#include "json/json_text.hpp"
#include "json/strict_then_forgiving.hpp"

namespace quotecheck {
namespace {

using boost::json::error_code;
using boost::json::string_view;

enum Field { Type, Symbol, Bid, Ask, Spread, Timestamp, LP, None };

constexpr std::string_view fieldKeys[] = {"type",   "symbol",    "bid", "ask",
                                          "spread", "timestamp", "lp"};

// Equality with a spelling of known length, which the compiler turns into a
// few loads instead of a call.
template <std::size_t N>
bool spelled(const char* key, const char (&word)[N]) {
  return std::memcmp(key, word, N - 1) == 0;
}

// The exact spellings, tried by length first: this runs for every member of
// every message (typical message 191 ns; 342 ns when every key needs matchKey).
Field exactField(std::string_view key) {
  const char* k = key.data();
  switch (key.size()) {
    case 2:
      return spelled(k, "lp") ? LP : None;
    case 3:
      return spelled(k, "bid") ? Bid : spelled(k, "ask") ? Ask : None;
    case 4:
      return spelled(k, "type") ? Type : None;
    case 6:
      return spelled(k, "symbol") ? Symbol : spelled(k, "spread") ? Spread : None;
    case 9:
      return spelled(k, "timestamp") ? Timestamp : None;
    default:
      return None;
  }
}

Field fieldOf(std::string_view key) {
  Field exact = exactField(key);
  if (exact != None) return exact;
  int index = matchKey(key, fieldKeys);
  return index < 0 ? None : static_cast<Field>(index);
}

bool isText(Field f) {
  return f == Type || f == Symbol || f == LP;
}

std::string* textField(MarketTick& t, Field f) {
  switch (f) {
    case Type:
      return &t.Type;
    case Symbol:
      return &t.Symbol;
    case LP:
      return &t.LP;
    default:
      return nullptr;
  }
}

double* priceField(MarketTick& t, Field f) {
  switch (f) {
    case Bid:
      return &t.Bid;
    case Ask:
      return &t.Ask;
    case Spread:
      return &t.Spread;
    default:
      return nullptr;
  }
}

// The common price literal: at most 15 characters and no exponent, so at
// most 15 digits and at most 14 of them after the point. The parser's own
// value for it is then its digits, exact in a double, divided by an exact
// power of ten: one correctly rounded operation. Any other literal is
// converted again from its text. Scanned from the end: a price's few
// fraction digits, then its point, past which no exponent can stand.
bool isShortDecimal(std::string_view literal) {
  if (literal.size() > 15) return false;
  for (std::size_t i = literal.size(); i-- > 0;) {
    char c = literal[i];
    if (c < '0' || c > '9') return c == '.';
  }
  return false;
}

// What one text field keeps: its first MiB, cut at a code point. A tick file
// or message may hold a text of any length; memory must not follow it.
constexpr std::size_t kLongestText = 1024 * 1024;

// A number literal longer than this is not a number: a double needs 17
// significant digits, and even its smallest value written out in full takes
// under 1,100 characters.
constexpr std::size_t kLongestNumber = 4096;

// Cuts `text` to kLongestText bytes at most, at a code point.
void keepFirstPart(std::string& text) {
  if (text.size() <= kLongestText) return;
  text.resize(kLongestText);
  text.resize(text.size() - unfinishedSequence(text));
}

// A number literal for an error text; hostile literals can be very long.
std::string shown(std::string_view literal) {
  constexpr std::size_t limit = 40;
  if (literal.size() <= limit) return std::string(literal);
  return std::string(literal.substr(0, limit)) + "...";
}

// The SAX handler: fills the record(s) while the parser validates the text.
// The caller throws the result away when the parse as a whole fails, so
// nothing here needs to be undone on a syntax error.
//
// Where a value stands decides what it means: the top-level value (a tick, or
// in list mode the list), an element of the list, a member of a tick object,
// or anything nested deeper, which is only validated.
class TickHandler : public SaxHandlerBase {
 public:
  // Points the handler at where one decoding's results go, with all state
  // back to the start: the parser and its handler are reused from one
  // message to the next.
  void start(MarketTick* single, TickListSink* list, std::string* error, bool forgiving);

  bool on_object_begin(error_code&);
  bool on_object_end(std::size_t, error_code&);
  bool on_array_begin(error_code&);
  bool on_array_end(std::size_t, error_code&);
  bool on_key_part(string_view s, std::size_t, error_code&);
  bool on_key(string_view s, std::size_t, error_code&);
  bool on_string_part(string_view s, std::size_t, error_code&);
  bool on_string(string_view s, std::size_t, error_code&);
  bool on_number_part(string_view s, error_code&);
  bool on_int64(std::int64_t v, string_view s, error_code&);
  bool on_uint64(std::uint64_t v, string_view s, error_code&);

  // The parser's own conversion is not always correctly rounded, so all but
  // short decimal literals are converted again.
  bool on_double(double approx, string_view s, error_code&);
  bool on_bool(bool, error_code&);
  bool on_null(error_code&);

 private:
  enum Where { Top, Element, Member, Inside };

  Where where() const;

  MarketTick& record() { return single_ ? *single_ : *element_; }

  // A list element begins: the sink gives the record it is decoded into.
  void beginElement() {
    ++elements_;
    element_ = &list_->nextTick();
  }

  // A record's texts once it is complete, when decoding forgivingly: each
  // byte that is not UTF-8 reads as U+FFFD.
  // Each replacement takes three bytes, so the repaired text is cut again.
  static void repairTexts(MarketTick& tick);

  // The text's first kLongestText bytes are kept, cut at a code point; the
  // rest is skipped.
  void appendText(string_view s);

  // A value of the kind `got` where it does not belong: an error wherever a
  // tick, a list element or a known field stands. The containers that do
  // belong (the list, a tick object) never come here.
  void wrongKind(const char* got);

  // Common part of the number events: true when the number is for a numeric
  // field (its whole literal then in literal_); kind errors are dealt with
  // here.
  bool numberValue(string_view last);

  void topKindError(const char* got);

  void elementKindError(const char* got);

  void fieldError(const std::string& what);

  bool forgiving_ = false;  // bytes that are not UTF-8 may stand in strings
  MarketTick* single_ = nullptr;
  TickListSink* list_ = nullptr;
  std::size_t elements_ = 0;       // of the list, so far
  MarketTick* element_ = nullptr;  // the one being decoded
  std::string* error_ = nullptr;
  std::size_t recordDepth_ = 1;  // depth inside a tick object's braces
  std::size_t depth_ = 0;        // containers open around the current event
  bool listOpen_ = false;
  bool recordOpen_ = false;
  Field field_ = None;            // field named by the latest key of the open tick
  bool textStarted_ = false;      // the current string value has replaced its field's text
  bool textCut_ = false;          // and has reached kLongestText
  bool numberParts_ = false;      // number_ holds the start of the current literal
  std::string number_;            // its first kLongestNumber characters
  std::size_t numberLength_ = 0;  // of the parts in number_, kept or not
  std::string_view literal_;
};

void TickHandler::start(MarketTick* single, TickListSink* list, std::string* error,
                        bool forgiving) {
  forgiving_ = forgiving;
  single_ = single;
  list_ = list;
  elements_ = 0;
  element_ = nullptr;
  error_ = error;
  recordDepth_ = list ? 2 : 1;
  depth_ = 0;
  listOpen_ = false;
  recordOpen_ = false;
  field_ = None;
  forgetKey();
  textStarted_ = false;
  numberParts_ = false;
}

bool TickHandler::on_object_begin(error_code&) {
  Where w = where();
  if ((w == Top && !list_) || w == Element) {
    if (w == Element) beginElement();
    recordOpen_ = true;
  } else {
    wrongKind("an object");
  }
  ++depth_;
  return true;
}

bool TickHandler::on_object_end(std::size_t, error_code&) {
  --depth_;
  if (recordOpen_ && depth_ == recordDepth_ - 1) {
    recordOpen_ = false;
    if (forgiving_) repairTexts(record());
  }
  return true;
}

bool TickHandler::on_array_begin(error_code&) {
  if (where() == Top && list_) {
    listOpen_ = true;
  } else {
    wrongKind("an array");
  }
  ++depth_;
  return true;
}

bool TickHandler::on_array_end(std::size_t, error_code&) {
  --depth_;
  return true;
}

bool TickHandler::on_key_part(string_view s, std::size_t, error_code&) {
  if (where() == Member) keyPart(s);
  return true;
}

bool TickHandler::on_key(string_view s, std::size_t, error_code&) {
  if (where() == Member) {
    field_ = fieldOf(wholeKey(s));
    textStarted_ = false;
    numberParts_ = false;
  }
  return true;
}

bool TickHandler::on_string_part(string_view s, std::size_t, error_code&) {
  if (where() == Member && isText(field_)) appendText(s);
  return true;
}

bool TickHandler::on_string(string_view s, std::size_t, error_code&) {
  if (where() == Member && isText(field_)) {
    appendText(s);
    textStarted_ = false;
  } else {
    wrongKind("a string");
  }
  return true;
}

bool TickHandler::on_number_part(string_view s, error_code&) {
  if (where() == Member && field_ != None && !isText(field_)) {
    if (!numberParts_) {
      number_.clear();
      numberLength_ = 0;
    }
    // Past the longest number, only the length is kept.
    if (number_.size() + s.size() <= kLongestNumber) number_.append(s.data(), s.size());
    numberLength_ += s.size();
    numberParts_ = true;
  }
  return true;
}

bool TickHandler::on_int64(std::int64_t v, string_view s, error_code&) {
  if (numberValue(s)) {
    if (field_ == Timestamp) {
      record().Timestamp = v;
    } else {
      double price = static_cast<double>(v);
      if (v == 0 && literal_.front() == '-') price = -0.0;  // "-0" keeps its sign
      *priceField(record(), field_) = price;
    }
  }
  return true;
}

bool TickHandler::on_uint64(std::uint64_t v, string_view s, error_code&) {
  if (numberValue(s)) {
    if (field_ == Timestamp) {
      fieldError(shown(literal_) + " is out of range for a 64-bit signed integer");
    } else {
      *priceField(record(), field_) = static_cast<double>(v);
    }
  }
  return true;
}

bool TickHandler::on_double(double approx, string_view s, error_code&) {
  if (!numberValue(s)) return true;
  if (field_ == Timestamp) {
    bool integral = literal_.find_first_of(".eE") == std::string_view::npos;
    fieldError(integral ? shown(literal_) + " is out of range for a 64-bit signed integer"
                        : "expected an integer, got " + shown(literal_));
    return true;
  }
  if (isShortDecimal(literal_)) {
    *priceField(record(), field_) = approx;
    return true;
  }
  double value = 0;
  const char* end = literal_.data() + literal_.size();
  auto [ptr, ec] = std::from_chars(literal_.data(), end, value);
  if (ec == std::errc::result_out_of_range && std::fabs(approx) < 1) {
    // Too small to represent (the parser's rough value tells that apart
    // from too large): it rounds to zero, which is a fitting value.
    value = literal_.front() == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
    fieldError(shown(literal_) + " is out of range for a 64-bit float");
    return true;
  }
  *priceField(record(), field_) = value;
  return true;
}

bool TickHandler::on_bool(bool, error_code&) {
  wrongKind("a boolean");
  return true;
}

bool TickHandler::on_null(error_code&) {
  // Null leaves a field as it was; a null list element is a zero record.
  if (where() == Element) beginElement();
  return true;
}

TickHandler::Where TickHandler::where() const {
  if (depth_ == 0) return Top;
  if (listOpen_ && depth_ == 1) return Element;
  if (recordOpen_ && depth_ == recordDepth_) return Member;
  return Inside;
}

void TickHandler::repairTexts(MarketTick& tick) {
  for (std::string* text : {&tick.Type, &tick.Symbol, &tick.LP}) {
    replaceInvalidUtf8(*text);
    keepFirstPart(*text);
  }
}

void TickHandler::appendText(string_view s) {
  std::string& text = *textField(record(), field_);
  if (!textStarted_) {
    text.clear();  // then an append: cheaper than a general assign
    textStarted_ = true;
    textCut_ = false;
  }
  if (textCut_) return;
  if (s.size() > kLongestText - text.size()) {
    text.append(s.data(), kLongestText - text.size());
    text.resize(text.size() - unfinishedSequence(text));
    textCut_ = true;
    return;
  }
  text.append(s.data(), s.size());
}

void TickHandler::wrongKind(const char* got) {
  switch (where()) {
    case Top:
      topKindError(got);
      break;
    case Element:
      beginElement();
      elementKindError(got);
      break;
    case Member:
      if (field_ != None)
        fieldError(
            std::string(isText(field_) ? "expected a string, got " : "expected a number, got ") +
            got);
      break;
    case Inside:
      break;
  }
}

bool TickHandler::numberValue(string_view last) {
  if (where() != Member || field_ == None || isText(field_)) {
    wrongKind("a number");
    numberParts_ = false;
    return false;
  }
  std::size_t length = last.size();
  if (numberParts_) {
    length += numberLength_;
    if (length <= kLongestNumber) number_.append(last.data(), last.size());
    literal_ = number_;
    numberParts_ = false;
  } else {
    literal_ = std::string_view(last.data(), last.size());
  }
  if (length > kLongestNumber) {
    fieldError(shown(literal_) + " is too long for a number (" + std::to_string(length) +
               " characters)");
    return false;
  }
  return true;
}

void TickHandler::topKindError(const char* got) {
  if (!error_->empty()) return;  // the first error is the one kept
  *error_ = list_ ? std::string("tick list: expected a JSON array, got ") + got
                  : std::string("tick: expected a JSON object, got ") + got;
}

void TickHandler::elementKindError(const char* got) {
  if (!error_->empty()) return;
  *error_ =
      "tick at index " + std::to_string(elements_ - 1) + ": expected a JSON object, got " + got;
}

void TickHandler::fieldError(const std::string& what) {
  if (!error_->empty()) return;
  std::string where =
      list_ ? "tick at index " + std::to_string(elements_ - 1) + ", field \"" : "tick field \"";
  *error_ = where + std::string(fieldKeys[field_]) + "\": " + what;
}

using TickParser = boost::json::basic_parser<TickHandler>;

TickParser& strictParser() {
  thread_local TickParser parser(jsonOptions());
  return parser;
}

TickParser& forgivingParser() {
  thread_local TickParser parser(forgivingJsonOptions());
  return parser;
}

// Runs one of this thread's parsers over a feed message, its handler
// pointed at `tick`; returns the count of bytes it took and sets `ec` on a
// syntax error. It stops after the first value. Setting a parser up costs
// about a third of parsing a whole tick message, so each thread keeps one
// (with keys matched in place: 219 -> 169 ns a typical message); the
// forgiving one is made only when a text needs it.
std::size_t parse(std::string_view text, bool forgiving, MarketTick& tick, std::string& error,
                  error_code& ec) {
  TickParser& parser = forgiving ? forgivingParser() : strictParser();
  parser.reset();
  parser.handler().start(&tick, nullptr, &error, forgiving);
  const char* data = text.empty() ? "" : text.data();
  return parser.write_some(false, data, text.size(), ec);
}

// One decoding of a feed message into `result`; the parser's error, if any.
error_code decodeOnce(std::string_view message, bool forgiving, TickDecode& result) {
  error_code ec;
  std::size_t used = parse(message, forgiving, result.tick, result.error, ec);
  if (ec) {
    result.tick = MarketTick{};
    result.error = syntaxErrorText(used, ec);
  }
  return ec;
}

}  // namespace

TickDecode decodeTick(std::string_view message) {
  TickDecode result;
  try {
    decodeStrictThenForgiving(message, [&](std::string_view text, bool forgiving) {
      if (forgiving) result = TickDecode{};
      return decodeOnce(text, forgiving, result);
    });
  } catch (const std::exception& e) {  // out of memory for a huge text
    result.tick = MarketTick{};
    result.error = std::string("tick decoding failed: ") + e.what();
  }
  return result;
}

// The stream reads forgivingly from its first piece: that gives the same
// elements as a strict pass followed by a forgiving one (the two parsers
// part only where the strict one stops) at the same cost on a tick file, and
// a file is never read twice.
struct TickListStreamState {
  TickParser parser{forgivingJsonOptions()};
  std::string error;           // the first decoding error of a well-formed text
  error_code ec;               // what ended the text early
  std::string failure;         // why decoding itself failed (out of memory)
  std::size_t offset = 0;      // bytes the parser has taken
  LoneSurrogateFilter filter;  // lone surrogate escapes read as U+FFFD
  std::string filtered;        // the current piece, filtered
};

TickListStream::TickListStream(TickListSink& sink)
    : state(std::make_unique<TickListStreamState>()) {
  state->parser.handler().start(nullptr, &sink, &state->error, true);
}
TickListStream::~TickListStream() = default;

namespace {

// Hands the parser the next piece; `more` is false for the end of the text.
void parsePiece(TickListStreamState& s, std::string_view piece, bool more) {
  if (s.ec || (more && piece.empty())) return;
  try {
    std::size_t used =
        s.parser.write_some(more, piece.empty() ? "" : piece.data(), piece.size(), s.ec);
    // Once the value is over, the parser stops at anything but white space.
    if (!s.ec && used < piece.size()) s.ec = boost::json::error::extra_data;
    s.offset += used;
  } catch (const std::exception& e) {  // out of memory
    s.failure = std::string("tick list decoding failed: ") + e.what();
    s.ec = boost::json::error::exception;
  }
}

}  // namespace

bool writeTickListPiece(TickListStream& stream, std::string_view piece) {
  TickListStreamState& s = *stream.state;
  if (s.ec) return false;
  s.filtered.clear();
  filterLoneSurrogates(s.filter, piece, s.filtered);
  parsePiece(s, s.filtered, true);
  return !s.ec;
}

TickListEnd finishTickList(TickListStream& stream) {
  TickListStreamState& s = *stream.state;
  // What the filter still holds ends the text: no piece with more to come
  // may end inside an escape.
  s.filtered.clear();
  finishLoneSurrogates(s.filter, s.filtered);
  parsePiece(s, s.filtered, false);
  if (s.ec) return {false, s.failure.empty() ? syntaxErrorText(s.offset, s.ec) : s.failure};
  return {true, std::move(s.error)};
}

}  // namespace quotecheck
