#include "json/login_result.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <cstdint>
#include <exception>

#include "json/json_key.hpp"
#include "json/json_repair.hpp"
#include "json/json_sax_handler.hpp"
#include "json/json_text.hpp"
#include "json/strict_then_forgiving.hpp"

namespace quotecheck {
namespace {

using boost::json::error_code;
using boost::json::string_view;

constexpr std::string_view loginKeys[] = {"token"};

// Takes the "token" member of the top-level object while the parser
// validates the value; every other member is skipped whatever it holds.
class LoginHandler : public SaxHandlerBase {
 public:
  LoginHandler(std::string* token, bool forgiving) : token_(token), forgiving_(forgiving) {}

  // False when the value was not an object or its token was not a string.
  bool usable = true;

  bool on_object_begin(error_code&) {
    if (depth_ == 0) {
      inObject_ = true;
    } else {
      notAString();
    }
    ++depth_;
    return true;
  }
  bool on_object_end(std::size_t, error_code&) {
    --depth_;
    return true;
  }
  bool on_array_begin(error_code&) {
    notAString();
    ++depth_;
    return true;
  }
  bool on_array_end(std::size_t, error_code&) {
    --depth_;
    return true;
  }

  bool on_key_part(string_view s, std::size_t, error_code&) {
    if (atMember()) keyPart(s);
    return true;
  }
  bool on_key(string_view s, std::size_t, error_code&) {
    if (atMember()) {
      isToken_ = matchKey(wholeKey(s), loginKeys) == 0;
      started_ = false;
    }
    return true;
  }

  bool on_string_part(string_view s, std::size_t, error_code&) {
    if (atMember() && isToken_) append(s);
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code&) {
    if (depth_ == 0) {
      usable = false;
    } else if (atMember() && isToken_) {
      append(s);
      started_ = false;
      if (forgiving_) replaceInvalidUtf8(*token_);  // then never sent: not ASCII
    }
    return true;
  }

  bool on_int64(std::int64_t, string_view, error_code&) { return notAString(); }
  bool on_uint64(std::uint64_t, string_view, error_code&) { return notAString(); }
  bool on_double(double, string_view, error_code&) { return notAString(); }
  bool on_bool(bool, error_code&) { return notAString(); }
  bool on_null(error_code&) {
    if (depth_ == 0) usable = false;  // a later null member keeps the token
    return true;
  }

 private:
  bool atMember() const { return inObject_ && depth_ == 1; }

  // A value that is neither a string nor null: no token when it stands at
  // the top or as the token member.
  bool notAString() {
    if (depth_ == 0 || (atMember() && isToken_)) usable = false;
    return true;
  }

  void append(string_view s) {
    if (started_) {
      token_->append(s.data(), s.size());
    } else {
      token_->assign(s.data(), s.size());
      started_ = true;
    }
  }

  std::string* token_;
  bool forgiving_;  // bytes that are not UTF-8 may stand in strings
  std::size_t depth_ = 0;
  bool inObject_ = false;
  bool isToken_ = false;  // the latest key of the object names the token
  bool started_ = false;  // the current token string has replaced the earlier one
};

}  // namespace

namespace {

// One decoding of the body's first value; the parser's error, if any.
error_code decodeOnce(std::string_view body, bool forgiving, std::string& token) {
  boost::json::basic_parser<LoginHandler> parser(forgiving ? forgivingJsonOptions() : jsonOptions(),
                                                 &token, forgiving);
  error_code ec;
  const char* data = body.empty() ? "" : body.data();
  parser.write_some(false, data, body.size(), ec);  // the first value only
  if (ec || !parser.handler().usable) token.clear();
  return ec;
}

}  // namespace

LoginResult decodeLoginResult(std::string_view body) {
  std::string token;
  try {
    decodeStrictThenForgiving(body, [&](std::string_view text, bool forgiving) {
      return decodeOnce(text, forgiving, token);
    });
  } catch (const std::exception&) {
    token.clear();
  }
  return {std::move(token)};
}

}  // namespace quotecheck
