/*
 * Builds the status page as one HTML string from a StatusReport. Each section appends to the same
 * buffer in page order: the header, a grid of small boxes, the full-width chart, the quality box,
 * the sessions table and the footer links. Text that comes from outside goes through appendHtml,
 * while this program's own state names and paths go in unescaped. The market and tick file boxes
 * are left out when the report has none; the tick and quality boxes then say none instead.
 */
#include "exporter/status_report.hpp"

#include "base/format.hpp"
#include "exporter/html_text.hpp"
#include "exporter/status_chart.hpp"
#include "exporter/time_words.hpp"

#include <algorithm>
#include <cmath>

namespace quotecheck {

namespace {

// Text from the backend is cut to this on the page (the status JSON has it
// whole): a page of many sessions stays small whatever they carried.
constexpr std::size_t kPageDetailBytes = 160;

constexpr std::string_view kStyle = R"(
body{font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:0 auto;
max-width:1180px;padding:16px 20px;color:#1f2328;background:#fff}
h1{font-size:22px;margin:0}
h2{font-size:13px;text-transform:uppercase;letter-spacing:.06em;color:#59636e;margin:0 0 6px}
header p{margin:4px 0 0;color:#59636e}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(260px,1fr));gap:12px;margin:14px 0}
section{border:1px solid #d1d9e0;border-radius:8px;padding:12px 14px;background:#f6f8fa;margin:0 0 12px}
.grid section{margin:0}
.big{font-size:21px;font-weight:600;margin:0 0 4px}
p{margin:2px 0}
.ok{color:#1a7f37}.bad{color:#cf222e}.warn{color:#9a6700}.muted{color:#59636e}
table{border-collapse:collapse}
td,th{padding:2px 12px 2px 0;text-align:left;vertical-align:top}
th{font-weight:600;color:#59636e}
.num{text-align:right;font-variant-numeric:tabular-nums}
#sessions table{width:100%}
#sessions td{border-top:1px solid #d1d9e0}
tr.failed td{color:#cf222e}
tr.gap td{color:#59636e;font-style:italic}
svg{display:block;width:100%;height:auto}
footer{color:#59636e;margin:8px 0}
a{color:#0969da}
)";

// Appends without escaping; used here only for fixed names from this program's own tables.
void appendAny(std::string& out, std::string_view text) {
  out.append(text);
}

std::string_view stateClass(FeedState state) {
  // Only an open feed shows green; connecting, waiting and stopped all show red.
  return state == FeedState::open ? "ok" : "bad";
}

void header(std::string& out, const StatusReport& r) {
  out += "<header><h1>quotecheck_exporter <span class=\"muted\">";
  appendHtml(out, r.version);
  out += "</span></h1><p>backend <b>";
  appendHtml(out, r.backend);
  out += "</b> &middot; as of " + utcText(r.now) + "</p></header>\n";
}

void feedSection(std::string& out, const StatusReport& r) {
  const FeedState state = r.feed.state;
  out += "<section id=\"feed\"><h2>Feed</h2><p class=\"big ";
  appendAny(out, stateClass(state));
  out += "\">";
  appendAny(out, kFeedStateNames[static_cast<std::size_t>(state)]);
  out += "</p><p>";
  // The length runs from `since` to the report's moment: how long the feed has been open, or how
  // long it has been without a feed.
  out += state == FeedState::open ? "open since " : "no feed since ";
  out += utcText(r.feed.since) + " (" + lengthText(r.now - r.feed.since) + ")</p>";
  // Shown only when the report carries a retry moment; a moment already past reads as zero.
  if (r.feed.retryAt)
    out += "<p>next attempt in " + lengthText(std::max(0.0, *r.feed.retryAt - r.now)) + "</p>";
  out += "</section>\n";
}

void tickSection(std::string& out, const StatusReport& r) {
  out += "<section id=\"tick\"><h2>Latest XAUUSD tick</h2>";
  if (!r.latest) {
    out += "<p class=\"big bad\">none</p><p>no XAUUSD tick since the start</p></section>\n";
    return;
  }
  const LatestTick& t = *r.latest;
  const double age = std::max(0.0, r.now - t.received);
  // Stale at the silence threshold and beyond: with a 30 s silence, a quote received 30 s ago is
  // already stale.
  const bool stale = age >= std::chrono::duration<double>(r.silenceAfter).count();
  // The headline rounds bid and ask to two decimals.
  out += formatText("<p class=\"big\">%.2f / %.2f</p><table>", t.bid, t.ask);
  out += formatText("<tr><th>Bid</th><td class=\"num\">%v</td></tr>", t.bid);
  out += formatText("<tr><th>Ask</th><td class=\"num\">%v</td></tr>", t.ask);
  out += formatText("<tr><th>Spread</th><td class=\"num\">%v</td></tr>", t.spread);
  out += "<tr><th>LP</th><td>";
  appendHtml(out, t.lpText());
  out += "</td></tr><tr><th>Age</th><td class=\"";
  out += stale ? "bad" : "ok";
  out += "\">" + lengthText(age) + (stale ? " (stale)" : "") + "</td></tr>";
  out += "<tr><th>Received</th><td>" + utcText(t.received) + "</td></tr>";
  out += "<tr><th>Stamped</th><td>" + utcText(static_cast<double>(t.stamp)) + "</td></tr>";
  out += "</table></section>\n";
}

void marketSection(std::string& out, const StatusReport& r) {
  // With no market schedule, no box is drawn.
  if (!r.market) return;
  const MarketStatus& m = *r.market;
  out += "<section id=\"market\"><h2>Market</h2><p class=\"big ";
  // Each branch writes the class, closes the attribute and writes its word.
  out += m.open ? "ok\">open" : "muted\">closed";
  out += "</p><p>";
  appendHtml(out, m.text);
  out += "</p><p>";
  // Within the grace after an open, when quotes are expected from.
  appendHtml(out, m.quotesExpected ? std::string("quotes expected")
                  : m.open         ? m.graceText
                                   : std::string("quotes not expected"));
  out += "</p></section>\n";
}

void tickFileSection(std::string& out, const StatusReport& r) {
  if (!r.tickFile) return;
  const TickFileStatus& f = *r.tickFile;
  out += "<section id=\"tickfile\"><h2>Tick file</h2><p class=\"big ";
  out += f.readable ? "ok\">readable" : "bad\">unreadable";
  out += "</p><p>";
  appendHtml(out, f.path);
  out += "</p><p>";
  if (f.readable) {
    out += formatText("%v ticks", f.ticks);
    if (f.lastTickStamp) out += ", the latest stamped " + utcText(*f.lastTickStamp);
  } else {
    appendHtml(out, f.why);
  }
  // No read moment is shown while lastRead is not above zero.
  if (f.lastRead > 0) out += "; read " + utcText(f.lastRead);
  out += "</p></section>\n";
}

// The judge's findings: what is wrong now first (a frozen price, a blown-out
// spread, a jump awaiting its verdict), then the counts since the start.
void qualitySection(std::string& out, const StatusReport& r) {
  out += "<section id=\"quality\"><h2>Quote quality</h2>";
  if (!r.quality) {
    out +=
        "<p class=\"big muted\">none</p><p>no XAUUSD tick judged since the start</p>"
        "</section>\n";
    return;
  }
  const QuoteJudgeState& q = r.quality->judge;
  // Frozen once the price has stood unchanged for frozenAfter or longer; for example, 60 s
  // unchanged with frozenAfter at 60 counts as frozen.
  const bool frozen = q.unchangedSeconds >= r.quality->frozenAfter;
  // With no reference spread there is no ratio, so never a blowout.
  const bool blowout = q.spreadRatio && *q.spreadRatio >= r.quality->blowoutRatio;
  std::string now;
  // Joins what is wrong in a fixed order with commas; for example, frozen plus pending gives
  // "price frozen, jump awaiting its verdict".
  for (const auto& [wrong, words] :
       {std::pair{frozen, "price frozen"}, std::pair{blowout, "spread blown out"},
        std::pair{q.jumpPending, "jump awaiting its verdict"}}) {
    if (!wrong) continue;
    if (!now.empty()) now += ", ";
    now += words;
  }
  // With nothing wrong, the headline reads sound, in green.
  out += now.empty() ? "<p class=\"big ok\">sound</p>" : "<p class=\"big bad\">" + now + "</p>";
  out += "<table><tr><th>Price unchanged</th><td class=\"";
  out += frozen ? "bad" : "ok";
  out += formatText("\">%s (frozen from %s)</td></tr>", lengthText(q.unchangedSeconds),
                    lengthText(r.quality->frozenAfter));
  out += "<tr><th>Spread ratio</th>";
  if (q.spreadRatio) {
    out += formatText("<td class=\"%s\">%.2f (blowout from %v)</td></tr>", blowout ? "bad" : "ok",
                      *q.spreadRatio, r.quality->blowoutRatio);
  } else {
    out += "<td class=\"muted\">no reference spread yet</td></tr>";
  }
  out += formatText(
      "<tr><th>Outliers</th><td class=\"num\">%d</td></tr>"
      "<tr><th>Level shifts</th><td class=\"num\">%d</td></tr>"
      "<tr><th>Jump pending</th><td>%s</td></tr>"
      "<tr><th>Stamped earlier</th><td class=\"num\">%d</td></tr>"
      "<tr><th>Duplicates</th><td class=\"num\">%d</td></tr>"
      "<tr><th>Crossed</th><td class=\"num\">%d</td></tr>"
      "<tr><th>Non-positive</th><td class=\"num\">%d</td></tr></table></section>\n",
      q.outliers, q.levelShifts, q.jumpPending ? "yes" : "no", q.earlierStamps, q.duplicates,
      q.crossed, q.nonPositive);
}

void sessionRow(std::string& out, const FeedSession& s) {
  // The row's colour follows sessionFailed, so an open session is never shown red.
  const bool failed = sessionFailed(s);
  out += failed ? "<tr class=\"failed\">" : "<tr>";
  out += "<td>" + utcText(s.start) + "</td><td class=\"num\">" + lengthText(s.seconds) + "</td>";
  // Only an open session lacks an end; its three end cells stay empty apart from the open words.
  if (!s.end) {
    out += "<td class=\"ok\">open now</td><td></td><td></td></tr>\n";
    return;
  }
  out += "<td>";
  appendHtml(out, s.end->words);
  out += "</td><td class=\"num\">";
  // Code 0 means there was no close frame, so the cell stays empty.
  if (s.end->code != 0) out += std::to_string(s.end->code);
  out += "</td><td>";
  appendHtmlCut(out, s.end->detail, kPageDetailBytes);
  out += "</td></tr>\n";
}

void sessionsSection(std::string& out, const StatusReport& r) {
  const std::vector<FeedSession>& all = r.feed.sessions;
  out += "<section id=\"sessions\"><h2>Feed sessions</h2>";
  if (all.empty()) {
    out += "<p>none yet</p></section>\n";
    return;
  }
  out +=
      "<table><tr><th>Started</th><th class=\"num\">Length</th><th>Ended</th>"
      "<th class=\"num\">Code</th><th>Detail</th></tr>\n";
  // The first kPageSessions rows, newest first as viewSessions orders them, are shown whatever
  // their end.
  const std::size_t latest = std::min(all.size(), kPageSessions);
  for (std::size_t i = 0; i < latest; ++i) sessionRow(out, all[i]);
  // Failures past the latest stay in sight, however many good sessions came.
  std::size_t failuresShown = 0, failuresLeft = 0;
  // Past those rows, only failures are shown, and at most kPageSessions of them; any further
  // failures are only counted.
  for (std::size_t i = latest; i < all.size(); ++i) {
    if (!sessionFailed(all[i])) continue;
    if (failuresShown == kPageSessions) {
      ++failuresLeft;
      continue;
    }
    // The post-increment makes the gap row appear once, just before the first failure shown.
    if (failuresShown++ == 0)
      out += "<tr class=\"gap\"><td colspan=\"5\">earlier failures</td></tr>\n";
    sessionRow(out, all[i]);
  }
  out += "</table>";
  // The note appears whenever any kept session went unshown; for example, 250 sessions with a
  // limit of 50 and 10 failures among the older 200 show 60.
  if (all.size() > latest + failuresShown)
    out += formatText(
        "<p class=\"muted\">%d sessions kept, %d shown here; all in "
        "<a href=\"%s\">%s</a>.</p>",
        all.size(), latest + failuresShown, kStatusJsonPath, kStatusJsonPath);
  out += "</section>\n";
}

}  // namespace

std::string statusPage(const StatusReport& r) {
  std::string out;
  // Reserved so that a full page is built with few reallocations.
  out.reserve(48 * 1024);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      // An icon of its own, so that the browser asks for no /favicon.ico.
      "<link rel=\"icon\" href=\"data:,\"><title>";
  // The title starts with the feed state, so a browser tab shows it at a glance.
  appendAny(out, kFeedStateNames[static_cast<std::size_t>(r.feed.state)]);
  out += " - quotecheck_exporter, backend ";
  appendHtml(out, r.backend);
  out += "</title><style>";
  // The style goes in unescaped, since it is this program's own text.
  out += kStyle;
  out += "</style></head><body>\n";
  header(out, r);
  out += "<div class=\"grid\">\n";
  feedSection(out, r);
  tickSection(out, r);
  marketSection(out, r);
  tickFileSection(out, r);
  // The chart sits outside the grid, so it takes the full width.
  out += "</div>\n<section id=\"chart\"><h2>Last hour, minute by minute (UTC)</h2>";
  appendMinuteChart(out, r.minutes, r.minuteLength, r.silenceAfter);
  out += "</section>\n";
  qualitySection(out, r);
  sessionsSection(out, r);
  out += "<footer><a href=\"";
  // The metrics path comes from the report and is escaped; the JSON path is this program's own
  // constant.
  appendHtml(out, r.telemetryPath);
  out += "\">Metrics</a> &middot; <a href=\"";
  appendAny(out, kStatusJsonPath);
  out += "\">Status as JSON</a></footer>\n</body></html>\n";
  return out;
}

}  // namespace quotecheck
