// What every SAX handler of ours shares for Boost.JSON's basic_parser: no
// limits of the handler's own (the parse options set those), every event
// accepted and ignored unless the handler declares it, and a member's key
// put together from its pieces. A handler derives from it and declares only
// the events it decides on.
#pragma once

#include "json/json_key.hpp"
#include "json/json_no_op_handler.hpp"

#include <string_view>

namespace quotecheck {

class SaxHandlerBase : public NoOpHandler {
 protected:
  // A piece of the key being read.
  void keyPart(string_view piece) { key_.append({piece.data(), piece.size()}); }

  // The whole key, `last` its final piece: `last` itself when the key came
  // in one piece (no copy), else the pieces put together; empty when too
  // long to name anything. Valid until the next key's first piece.
  std::string_view wholeKey(string_view last) {
    std::string_view whole(last.data(), last.size());
    if (key_.size != 0 || key_.tooLong) {
      key_.append(whole);
      whole = key_.view();
    }
    key_.clear();
    return whole;
  }

  void forgetKey() { key_.clear(); }

 private:
  KeyBuffer key_;
};

}  // namespace quotecheck
