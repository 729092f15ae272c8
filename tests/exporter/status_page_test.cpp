// The status page and the status JSON made from reports the test builds:
// text from the backend escaped in each, the agreed JSON fields, a page that
// names nothing outside itself and stays under 100 KB with the longest
// history.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <regex>
#include <vector>

#include "exporter/html_text.hpp"
#include "exporter/status_report.hpp"

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

// The fixed moment every time in the report is measured from, so the page's dates and ages can be
// checked exactly. The page shows kNow - 300 as 2027-01-15 07:55:00 UTC, so kNow falls at
// 08:00:00.
constexpr double kNow = 1800000000;

// Text a hostile or broken backend might send: markup, quotes, an
// ampersand, a control character and a byte that is not UTF-8.
const std::string kHostile = "<script>alert(\"x\")</script>&amp;'\x01\xFF";

// A tick stamped 2 s before kNow and received 1.5 s before it. The LP goes into a fixed-size
// array, cut to that array's capacity, and lpSize records how many bytes were stored.
LatestTick latestTick(std::string_view lp) {
  LatestTick t;
  t.bid = 2650.25;
  t.ask = 2650.75;
  t.spread = 0.5;
  t.stamp = static_cast<std::int64_t>(kNow) - 2;
  t.received = kNow - 1.5;
  t.lpSize = std::min(lp.size(), t.lp.size());
  std::copy_n(lp.data(), t.lpSize, t.lp.begin());
  return t;
}

// A report with every optional section filled in and every counter given a distinct value, so each
// JSON field and each page row can be traced to the input it came from.
StatusReport sampleReport() {
  StatusReport r;
  r.version = "1.0.0";
  r.backend = "127.0.0.1:7999";
  r.telemetryPath = "/metrics";
  r.now = kNow;
  r.feed.state = FeedState::open;
  r.feed.since = kNow - 300;
  // Listed newest first: the open session (300 s so far), then one closed with code 4000 whose
  // detail carries kHostile, then a health failure.
  r.feed.sessions = {
      {kNow - 300, 300, true, std::nullopt},
      {kNow - 400, 95, false,
       feedEnd({FeedEndCause::closeFrame, 4000,
                "the backend closed the feed with status 4000 (" + kHostile + ")"})},
      {kNow - 500, 10, false, attemptEnd(AttemptOutcome::healthFailed, "no answer within 10 s")},
  };
  // kHostile is 35 bytes long, so substr(0, 40) takes all of it and the LP is "LP" followed by the
  // whole hostile text.
  r.latest = latestTick("LP" + kHostile.substr(0, 40));
  // Minute i starts at kNow - 3600 + 60 * i and has 120 ticks. The first 10 minutes have no max
  // quote age, which shows as null in the JSON; the rest have 1.5 s.
  for (std::size_t i = 0; i < r.minutes.size(); ++i)
    r.minutes[i] = {kNow - 3600 + 60.0 * static_cast<double>(i), 120,
                    i < 10 ? std::optional<double>() : std::optional<double>(1.5)};
  // The market is closed with its next change two hours ahead, and the tick file is unreadable
  // because of a permission error.
  MarketStatus& m = r.market.emplace();
  m.open = false;
  m.quotesExpected = false;
  m.nextChange = kNow + 7200;
  m.reason = "Good Friday";
  m.text = "market closed (Good Friday) until Sun 2027-03-28 18:00 EDT (22:00 UTC)";
  TickFileStatus& f = r.tickFile.emplace();
  f.path = "/srv/backend/data/ticks/XAUUSD/2027-01-15.json";
  f.readable = false;
  f.failure = TickFileFailure::permission;
  f.why = "permission denied";
  f.lastRead = kNow - 10;
  QualityStatus& q = r.quality.emplace();
  q.judge.ticks = 9000;
  // An unchanged time of 41.5 s is at least frozenAfter (40), while a spread ratio of 1.25 is
  // below blowoutRatio (50). With jumpPending set as well, the headline must read "price frozen,
  // jump awaiting its verdict".
  q.judge.unchangedSeconds = 41.5;
  q.judge.spreadRatio = 1.25;
  q.judge.outliers = 3;
  q.judge.levelShifts = 2;
  q.judge.jumpPending = true;
  q.judge.earlierStamps = 4;
  q.judge.duplicates = 5;
  q.judge.crossed = 6;
  q.judge.nonPositive = 7;
  q.frozenAfter = 40;
  q.blowoutRatio = 50;
  return r;
}

TEST(StatusPage, TextFromTheBackendIsEscapedOnThePage) {
  const std::string page = statusPage(sampleReport());
  // No raw markup, no control character and no invalid byte from the backend may reach the page.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("\x01"), std::string::npos);
  EXPECT_EQ(page.find("\xFF"), std::string::npos);
  // The LP and the close reason, each escaped where it is shown.
  EXPECT_NE(page.find("<td>LP&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;amp;&#39;"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("status 4000 (&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"),
            std::string::npos);
  // What is not text at all shows as U+FFFD.
  EXPECT_EQ(htmlEscaped("a\xFF"
                        "b\x01"
                        "c\td\n"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\td\n");
}

TEST(StatusPage, ShowsTheFeedTheTickTheMarketTheTickFileAndTheSessions) {
  const std::string page = statusPage(sampleReport());
  // Adjacent string literals join into one, so the seven judge rows must appear next to each other
  // and in this order. "5 min" is the 300 s since the feed opened, and the failed row is the
  // session that began at kNow - 500 and lasted 10 s.
  for (const char* shown : {
           "<title>open - quotecheck_exporter, backend 127.0.0.1:7999</title>",
           "open since 2027-01-15 07:55:00 UTC (5 min)",
           "2650.25 / 2650.75",
           "<td class=\"ok\">1.5 s</td>",
           "market closed (Good Friday) until Sun 2027-03-28 18:00 EDT (22:00 UTC)",
           "/srv/backend/data/ticks/XAUUSD/2027-01-15.json",
           "permission denied",
           "<td class=\"ok\">open now</td>",
           "<tr class=\"failed\"><td>2027-01-15 07:51:40 UTC</td><td class=\"num\">10.0 s</td>"
           "<td>the backend did not answer its health check</td>",
           "<svg xmlns=\"http://www.w3.org/2000/svg\"",
           "<p class=\"big bad\">price frozen, jump awaiting its verdict</p>",
           "<tr><th>Price unchanged</th><td class=\"bad\">41.5 s (frozen from 40.0 s)</td></tr>",
           "<tr><th>Spread ratio</th><td class=\"ok\">1.25 (blowout from 50)</td></tr>",
           "<tr><th>Outliers</th><td class=\"num\">3</td></tr>"
           "<tr><th>Level shifts</th><td class=\"num\">2</td></tr>"
           "<tr><th>Jump pending</th><td>yes</td></tr>"
           "<tr><th>Stamped earlier</th><td class=\"num\">4</td></tr>"
           "<tr><th>Duplicates</th><td class=\"num\">5</td></tr>"
           "<tr><th>Crossed</th><td class=\"num\">6</td></tr>"
           "<tr><th>Non-positive</th><td class=\"num\">7</td></tr>",
           "<a href=\"/metrics\">Metrics</a>",
           "<a href=\"/api/status\">Status as JSON</a>",
       })
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
}

// Every address the page names is its own: a path on the exporter or a
// data: URL; no script, frame, object, image or stylesheet of any origin.
TEST(StatusPage, NamesNothingOutsideItself) {
  const std::string page = statusPage(sampleReport());
  // Captures the double-quoted value of any href, src, action or xlink:href attribute, with spaces
  // allowed around the "="; values in single quotes or without quotes are not matched.
  const std::regex reference(R"re(\b(?:href|src|action|xlink:href)\s*=\s*"([^"]*)")re");
  int references = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), reference), end; it != end; ++it) {
    const std::string target = (*it)[1];
    ++references;
    // A leading "//" points to another host while keeping the scheme, so only paths with one slash
    // and data: URLs pass.
    EXPECT_TRUE((target.starts_with("/") && !target.starts_with("//")) ||
                target.starts_with("data:"))
        << target;
  }
  // Exactly three references; a new link or icon on the page must also be counted here.
  EXPECT_EQ(references, 3);  // the icon, the metrics, the JSON
  // CSS can fetch through @import and url(, so those are barred along with the embedding tags.
  for (const char* tag :
       {"<script", "<iframe", "<object", "<embed", "<img", "<image", "@import", "url("})
    EXPECT_EQ(page.find(tag), std::string::npos) << tag;
  // The one absolute URL is the SVG namespace's name, which is never fetched.
  EXPECT_EQ(
      std::regex_replace(page, std::regex("xmlns=\"http://www.w3.org/2000/svg\""), "").find("http"),
      std::string::npos);
}

// The longest history --history.limit allows, every session a failure
// with the longest close reason a close frame carries (123 bytes), all of
// it to be escaped: the page shows the latest and the latest failures, and
// stays small.
TEST(StatusPage, StaysUnder100KbWithTheLongestHistory) {
  StatusReport r = sampleReport();
  r.feed.sessions.clear();
  // 20000 sessions, each a failure whose close reason holds 123 double quotes; each quote escapes
  // to the six bytes of &quot;, so every reason grows to 738 bytes before any markup.
  for (int i = 0; i < 20000; ++i)
    r.feed.sessions.push_back({kNow - i, 1, false,
                               feedEnd({FeedEndCause::closeFrame, 4000,
                                        "the backend closed the feed with status 4000 (" +
                                            std::string(123, '"') + ")"})});
  r.latest = latestTick(std::string(64, '&'));
  // Every minute gets large counts and ages, so the numbers are printed at their widest.
  for (MinuteRow& m : r.minutes) m = {m.start, 99999, 86400.0};
  const std::string page = statusPage(r);
  EXPECT_LT(page.size(), 100u * 1024) << page.size() << " bytes";
  std::size_t rows = 0;
  // Counts the failed rows, starting each search one byte past the last match.
  for (std::size_t at = 0; (at = page.find("<tr class=\"failed\">", at)) != std::string::npos; ++at)
    ++rows;
  // Every session is a failure, so both the list of the latest and the list of the latest failures
  // are full, with kPageSessions rows each.
  EXPECT_EQ(rows, 2 * kPageSessions);
  EXPECT_NE(page.find("20000 sessions kept, 50 shown here"), std::string::npos);
  // The JSON has them all.
  const boost::json::value json = boost::json::parse(statusJson(r));
  // The page is capped but the JSON is not: it lists every session kept.
  EXPECT_EQ(json.at("sessions").as_array().size(), 20000u);
}

// The fields agreed for /api/status, each with its type.
TEST(StatusJson, HasTheAgreedFieldsAndTheBackendsTextWhole) {
  const boost::json::value json = boost::json::parse(statusJson(sampleReport()));
  EXPECT_EQ(json.at("program"), "quotecheck_exporter");
  EXPECT_EQ(json.at("version"), "1.0.0");
  EXPECT_EQ(json.at("backend"), "127.0.0.1:7999");
  EXPECT_EQ(json.at("now").to_number<double>(), kNow);
  const auto& feed = json.at("feed");
  EXPECT_EQ(feed.at("state"), "open");
  EXPECT_EQ(feed.at("since").to_number<double>(), kNow - 300);
  // retry_in_seconds is present as null while the feed is open, not left out.
  EXPECT_TRUE(feed.at("retry_in_seconds").is_null());
  const auto& tick = json.at("latest_tick");
  EXPECT_EQ(tick.at("bid").to_number<double>(), 2650.25);
  EXPECT_EQ(tick.at("ask").to_number<double>(), 2650.75);
  EXPECT_EQ(tick.at("spread").to_number<double>(), 0.5);
  // Whole, made valid UTF-8: the byte that was not is U+FFFD.
  EXPECT_EQ(tick.at("lp"), "LP<script>alert(\"x\")</script>&amp;'\x01\xEF\xBF\xBD");
  EXPECT_EQ(tick.at("stamp").to_number<double>(), kNow - 2);
  EXPECT_EQ(tick.at("received").to_number<double>(), kNow - 1.5);
  // The age is now minus the receipt time, 1.5 s, not the 2 s since the tick's own stamp.
  EXPECT_EQ(tick.at("age_seconds").to_number<double>(), 1.5);
  const auto& minutes = json.at("minutes").as_array();
  ASSERT_EQ(minutes.size(), 60u);
  EXPECT_EQ(minutes[0].at("start").to_number<double>(), kNow - 3600);
  EXPECT_EQ(minutes[0].at("ticks").to_number<double>(), 120);
  // Minute 0 is one of the first ten, which have no max quote age, so it shows as null.
  EXPECT_TRUE(minutes[0].at("max_quote_age_seconds").is_null());
  EXPECT_EQ(minutes[59].at("max_quote_age_seconds").to_number<double>(), 1.5);
  const auto& sessions = json.at("sessions").as_array();
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].at("open"), true);
  EXPECT_TRUE(sessions[0].at("end").is_null());
  EXPECT_EQ(sessions[0].at("seconds").to_number<double>(), 300);
  const auto& closed = sessions[1].at("end");
  EXPECT_EQ(sessions[1].at("open"), false);
  EXPECT_EQ(sessions[1].at("start").to_number<double>(), kNow - 400);
  EXPECT_EQ(closed.at("reason"), "closed");
  EXPECT_EQ(closed.at("code").to_number<double>(), 4000);
  EXPECT_EQ(closed.at("words"), "the backend closed the feed");
  EXPECT_EQ(closed.at("detail"),
            "the backend closed the feed with status 4000 (<script>alert(\"x\")"
            "</script>&amp;'\x01\xEF\xBF\xBD)");
  EXPECT_EQ(sessions[2].at("end").at("reason"), "health_failed");
  const auto& market = json.at("market");
  EXPECT_EQ(market.at("open"), false);
  EXPECT_EQ(market.at("quotes_expected"), false);
  EXPECT_EQ(market.at("next_change").to_number<double>(), kNow + 7200);
  EXPECT_EQ(market.at("reason"), "Good Friday");
  const auto& file = json.at("tick_file");
  EXPECT_EQ(file.at("readable"), false);
  // The failure enum is named as a string. ticks and last_tick_stamp come out as 0 and null
  // because the report never sets them.
  EXPECT_EQ(file.at("error"), "permission");
  EXPECT_EQ(file.at("ticks").to_number<double>(), 0);
  EXPECT_TRUE(file.at("last_tick_stamp").is_null());
  EXPECT_EQ(file.at("last_read").to_number<double>(), kNow - 10);
  const auto& quality = json.at("quality");
  EXPECT_EQ(quality.at("price_unchanged_seconds").to_number<double>(), 41.5);
  EXPECT_EQ(quality.at("spread_ratio").to_number<double>(), 1.25);
  EXPECT_EQ(quality.at("outliers").to_number<double>(), 3);
  EXPECT_EQ(quality.at("level_shifts").to_number<double>(), 2);
  EXPECT_EQ(quality.at("jump_pending"), true);
  // earlierStamps is exported under the name out_of_order.
  EXPECT_EQ(quality.at("out_of_order").to_number<double>(), 4);
  EXPECT_EQ(quality.at("duplicates").to_number<double>(), 5);
  EXPECT_EQ(quality.at("crossed").to_number<double>(), 6);
  EXPECT_EQ(quality.at("nonpositive").to_number<double>(), 7);
  // Nine quality fields: frozenAfter and blowoutRatio appear on the page but not in the JSON.
  EXPECT_EQ(quality.as_object().size(), 9u);
  // Nothing else: a consumer can rely on the agreed names alone.
  EXPECT_EQ(json.as_object().size(), 11u);
}

TEST(StatusJson, EachTickFileErrorHasItsName) {
  const struct {
    TickFileFailure failure;
    const char* name;
  } cases[] = {{TickFileFailure::missing, "missing"},
               {TickFileFailure::permission, "permission"},
               {TickFileFailure::notRegularFile, "not_a_file"},
               {TickFileFailure::other, "other"}};
  // Each failure is checked on a fresh report, so only the error name changes between cases.
  for (const auto& c : cases) {
    StatusReport r = sampleReport();
    r.tickFile->failure = c.failure;
    EXPECT_EQ(boost::json::parse(statusJson(r)).at("tick_file").at("error"), c.name);
  }
  // Each optional section that is reset becomes a JSON null, and its key stays present.
  StatusReport none = sampleReport();
  none.latest.reset();
  none.tickFile.reset();
  none.market.reset();
  none.quality.reset();
  const boost::json::value json = boost::json::parse(statusJson(none));
  EXPECT_TRUE(json.at("latest_tick").is_null());
  EXPECT_TRUE(json.at("tick_file").is_null());
  EXPECT_TRUE(json.at("market").is_null());
  EXPECT_TRUE(json.at("quality").is_null());
}

// What is wrong now leads the quality section, each finding marked against
// its own threshold: at the threshold it is a fault, just below it is not.
TEST(StatusPage, TheQualitySectionLeadsWithWhatIsWrongNow) {
  struct Case {
    const char* what;
    double unchanged;
    std::optional<double> ratio;
    bool pending;
    std::vector<const char*> shown;
  };
  // Both thresholds count as reached when met: 40 s at frozenAfter 40 is frozen, and a ratio of 50
  // at blowoutRatio 50 is a blowout, while 39.9 and 49.99 just below are marked ok. Unchanged
  // times print with one decimal and ratios with two. A missing ratio shows as no reference yet.
  const Case cases[] = {
      {"all sound",
       39.9,
       49.99,
       false,
       {"<p class=\"big ok\">sound</p>", "<td class=\"ok\">39.9 s (frozen from 40.0 s)",
        "<td class=\"ok\">49.99 (blowout from 50)", "<th>Jump pending</th><td>no</td>"}},
      {"frozen at the threshold",
       40,
       1,
       false,
       {"<p class=\"big bad\">price frozen</p>", "<td class=\"bad\">40.0 s"}},
      {"a blowout at the threshold",
       0,
       50,
       false,
       {"<p class=\"big bad\">spread blown out</p>", "<td class=\"bad\">50.00 (blowout"}},
      {"no reference yet",
       0,
       std::nullopt,
       true,
       {"<p class=\"big bad\">jump awaiting its verdict</p>",
        "<td class=\"muted\">no reference spread yet</td>", "<th>Jump pending</th><td>yes</td>"}},
  };
  for (const Case& c : cases) {
    StatusReport r = sampleReport();
    r.quality->judge.unchangedSeconds = c.unchanged;
    r.quality->judge.spreadRatio = c.ratio;
    r.quality->judge.jumpPending = c.pending;
    const std::string page = statusPage(r);
    // Searching only from the quality section onward keeps matches elsewhere on the page from
    // counting. If the section were missing, find would return npos and substr would throw.
    const std::string section = page.substr(page.find("<section id=\"quality\">"));
    for (const char* shown : c.shown)
      EXPECT_NE(section.find(shown), std::string::npos) << c.what << ": " << shown << "\n"
                                                        << section;
  }
  StatusReport none = sampleReport();
  none.quality.reset();
  // With no quality section, the page says that no tick has been judged instead of showing the
  // table.
  EXPECT_NE(statusPage(none).find("no XAUUSD tick judged since the start"), std::string::npos);
}

}  // namespace
}  // namespace quotecheck
