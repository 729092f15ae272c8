/*
 * Writes the status report as one JSON object by hand. A small writer tracks whether a comma is
 * due, and a function per part writes its key and then an object, an array or null. The writer's
 * `first` flag carries across calls: key clears the way so its value gets no comma. object and
 * array reset the flag inside their brackets and mark themselves written afterwards, so the next
 * member is preceded by a comma.
 */
#include "exporter/status_report.hpp"

#include "base/exposition.hpp"
#include "exporter/tick_file_watch.hpp"
#include "json/json_repair.hpp"

#include <boost/json/serialize.hpp>

#include <cmath>

namespace quotecheck {

namespace {

// Appends JSON to `out`: strings as Boost.JSON writes them (text that is
// not UTF-8 made so first), numbers in their shortest form that reads back
// the same, commas between members and items.
struct JsonOut {
  std::string& out;
  // True while nothing has been written yet at the current level.
  bool first = true;

  void separate() {
    if (!first) out += ',';
    first = false;
  }
  // Returns itself so that a value call can follow on the same line.
  JsonOut& key(std::string_view name) {
    separate();
    text(name);
    out += ':';
    first = true;  // the value follows without a comma
    return *this;
  }
  void text(std::string_view value) {
    // The text is copied because replaceInvalidUtf8 works in place; serialize then adds the quotes
    // and escapes.
    std::string valid(value);
    replaceInvalidUtf8(valid);
    out += boost::json::serialize(boost::json::string_view(valid.data(), valid.size()));
  }
  void value(std::string_view s) {
    separate();
    text(s);
  }
  void value(double number) {
    separate();
    // JSON has no NaN or infinity, so those are written as null.
    if (std::isfinite(number)) {
      appendNumber(out, number);
    } else {
      out += "null";
    }
  }
  void value(bool yes) {
    separate();
    out += yes ? "true" : "false";
  }
  void null() {
    separate();
    out += "null";
  }
  template <class T>
  void value(const std::optional<T>& maybe) {
    if (maybe) {
      value(*maybe);
    } else {
      null();
    }
  }
  template <class Members>
  void object(Members members) {
    separate();
    out += '{';
    first = true;
    members();
    out += '}';
    first = false;
  }
  template <class Items>
  void array(Items items) {
    separate();
    out += '[';
    first = true;
    items();
    out += ']';
    first = false;
  }
};

void feed(JsonOut& j, const StatusReport& r) {
  j.key("feed").object([&] {
    j.key("state").value(kFeedStateNames[static_cast<std::size_t>(r.feed.state)]);
    j.key("since").value(r.feed.since);
    std::optional<double> retryIn;
    // The seconds left until the retry, clamped to zero once that moment has passed; null when the
    // report has no retry moment.
    if (r.feed.retryAt) retryIn = std::max(0.0, *r.feed.retryAt - r.now);
    j.key("retry_in_seconds").value(retryIn);
  });
}

void latestTick(JsonOut& j, const StatusReport& r) {
  j.key("latest_tick");
  // With no tick, the key gets null in place of an object.
  if (!r.latest) return j.null();
  const LatestTick& t = *r.latest;
  j.object([&] {
    j.key("bid").value(t.bid);
    j.key("ask").value(t.ask);
    j.key("spread").value(t.spread);
    j.key("lp").value(t.lpText());
    // Every number passes through the one double writer, so integral counts and stamps are cast to
    // double.
    j.key("stamp").value(static_cast<double>(t.stamp));
    j.key("received").value(t.received);
    j.key("age_seconds").value(std::max(0.0, r.now - t.received));
  });
}

void minutes(JsonOut& j, const StatusReport& r) {
  j.key("minutes").array([&] {
    for (const MinuteRow& row : r.minutes)
      j.object([&] {
        j.key("start").value(row.start);
        j.key("ticks").value(static_cast<double>(row.ticks));
        j.key("max_quote_age_seconds").value(row.maxQuoteAge);
      });
  });
}

void sessions(JsonOut& j, const StatusReport& r) {
  j.key("sessions").array([&] {
    for (const FeedSession& s : r.feed.sessions)
      j.object([&] {
        j.key("start").value(s.start);
        j.key("seconds").value(s.seconds);
        j.key("open").value(s.open);
        j.key("end");
        // Returning from the lambda closes this session's object right after the null.
        if (!s.end) return j.null();
        j.object([&] {
          j.key("reason").value(s.end->reason);
          j.key("code").value(static_cast<double>(s.end->code));
          j.key("words").value(s.end->words);
          j.key("detail").value(std::string_view(s.end->detail));
        });
      });
  });
}

void market(JsonOut& j, const StatusReport& r) {
  j.key("market");
  if (!r.market) return j.null();
  j.object([&] {
    j.key("open").value(r.market->open);
    j.key("quotes_expected").value(r.market->quotesExpected);
    j.key("next_change").value(r.market->nextChange);
    j.key("reason").value(std::string_view(r.market->reason));
  });
}

void tickFile(JsonOut& j, const StatusReport& r) {
  j.key("tick_file");
  if (!r.tickFile) return j.null();
  const TickFileStatus& f = *r.tickFile;
  j.object([&] {
    j.key("readable").value(f.readable);
    j.key("error");
    // error is null while the file is readable, and otherwise holds the failure's name.
    if (f.readable) {
      j.null();
    } else {
      j.value(tickFileErrorName(f.failure));
    }
    j.key("ticks").value(f.ticks);
    j.key("last_tick_stamp").value(f.lastTickStamp);
    j.key("last_read").value(f.lastRead);
  });
}

void quality(JsonOut& j, const StatusReport& r) {
  j.key("quality");
  if (!r.quality) return j.null();
  const QuoteJudgeState& q = r.quality->judge;
  auto count = [&](std::string_view name, std::uint64_t n) {
    j.key(name).value(static_cast<double>(n));
  };
  j.object([&] {
    j.key("price_unchanged_seconds").value(q.unchangedSeconds);
    j.key("spread_ratio").value(q.spreadRatio);
    count("outliers", q.outliers);
    count("level_shifts", q.levelShifts);
    j.key("jump_pending").value(q.jumpPending);
    count("out_of_order", q.earlierStamps);
    count("duplicates", q.duplicates);
    count("crossed", q.crossed);
    count("nonpositive", q.nonPositive);
  });
}

}  // namespace

std::string statusJson(const StatusReport& r) {
  std::string out;
  // Reserved up front so a usual report is written with few reallocations.
  out.reserve(16 * 1024);
  JsonOut j{out};
  // The top object starts with `first` true, so its first key gets no comma.
  j.object([&] {
    j.key("program").value(std::string_view("quotecheck_exporter"));
    j.key("version").value(r.version);
    j.key("backend").value(std::string_view(r.backend));
    j.key("now").value(r.now);
    feed(j, r);
    latestTick(j, r);
    minutes(j, r);
    sessions(j, r);
    market(j, r);
    tickFile(j, r);
    quality(j, r);
  });
  out += '\n';
  return out;
}

}  // namespace quotecheck
