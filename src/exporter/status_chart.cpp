/*
 * Draws the minute rows as one inline SVG string. A first pass finds the most ticks and the oldest
 * quote, which set the two scales. Then the axes, gridlines and the silence line are written,
 * followed by one group per minute with its bars and hover title, and time labels every tenth
 * slot. Ticks use a linear scale rounded up to 1, 2 or 5 times a power of ten; ages use a log
 * scale from 0.1 s up to the chosen mark.
 */
#include "exporter/status_chart.hpp"

#include "base/format.hpp"
#include "exporter/time_words.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

namespace quotecheck {

namespace {

// The drawing's own units; the page scales it to its width.
constexpr double kWidth = 1120;
constexpr double kHeight = 300;
constexpr double kLeft = 64;
constexpr double kRight = 1108;
constexpr double kTicksTop = 22;
constexpr double kTicksBottom = 128;
constexpr double kAgeTop = 168;
constexpr double kAgeBottom = 262;
constexpr double kLowestAge = 0.1;  // seconds: the age scale's floor

struct AgeMark {
  double seconds;
  const char* label;
};
// The age scale's lines; its top is the first of them at or above both the
// oldest quote and twice the silence.
constexpr std::array<AgeMark, 6> kAgeMarks = {
    {{1, "1 s"}, {10, "10 s"}, {60, "1 min"}, {600, "10 min"}, {3600, "1 h"}, {86400, "1 d"}}};

// The least of 1, 2, 5 times a power of ten at or above `value`.
double roundScale(double value) {
  // For example, 37: power climbs to 10, then 10 and 20 fall short and 50 is returned; 100 gives
  // power 100 and returns 100.
  double power = 1;
  while (power * 10 <= value) power *= 10;
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= value) return step * power;
  return 10 * power;
}

std::string clockText(double epochSeconds, bool withSeconds) {
  const std::time_t whole = static_cast<std::time_t>(std::floor(epochSeconds));
  std::tm utc{};
  // A moment gmtime_r cannot convert shows as a question mark.
  if (!::gmtime_r(&whole, &utc)) return "?";
  char text[16];
  std::strftime(text, sizeof text, withSeconds ? "%H:%M:%S" : "%H:%M", &utc);
  return text;
}

}  // namespace

void appendMinuteChart(std::string& out, const MinuteRows& minutes,
                       std::chrono::milliseconds minuteLength,
                       std::chrono::milliseconds silenceAfter) {
  const double silence = std::chrono::duration<double>(silenceAfter).count();
  // With minutes shorter than a real minute, clock labels carry seconds so that they stay
  // distinct.
  const bool subMinute = minuteLength < std::chrono::minutes(1);
  std::uint64_t mostTicks = 0;
  double oldest = 0;
  for (const MinuteRow& m : minutes) {
    mostTicks = std::max(mostTicks, m.ticks);
    oldest = std::max(oldest, m.maxQuoteAge.value_or(0));
  }
  // At least 1, so an hour with no ticks still has a nonzero scale to divide by.
  const double tickScale = roundScale(std::max<double>(1, static_cast<double>(mostTicks)));
  // For example, with the oldest quote at 45 s and a 20 s silence, the need is 45 and 60 (1 min)
  // is the first mark at or above it; anything past a day stays capped at the day.
  double ageTop = kAgeMarks.back().seconds;
  for (const AgeMark& mark : kAgeMarks)
    if (mark.seconds >= std::max(oldest, 2 * silence)) {
      ageTop = mark.seconds;
      break;
    }
  auto ageY = [&](double age) {
    // Clamping keeps log10 defined for a zero age and pins anything past the top to it; with
    // ageTop 60, an age of 6 s lands at share 1.778 / 2.778, about 0.64.
    const double clamped = std::clamp(age, kLowestAge, ageTop);
    const double share = (std::log10(clamped) - std::log10(kLowestAge)) /
                         (std::log10(ageTop) - std::log10(kLowestAge));
    return kAgeBottom - share * (kAgeBottom - kAgeTop);
  };
  auto ticksY = [&](double ticks) {
    return kTicksBottom - ticks / tickScale * (kTicksBottom - kTicksTop);
  };
  // Each minute gets an equal slot across the plot; for example, 60 rows give 1044 / 60 = 17.4
  // units each.
  const double slot = (kRight - kLeft) / static_cast<double>(minutes.size());

  out += formatText(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %v %v\" role=\"img\" "
      "aria-label=\"XAUUSD ticks per minute and the oldest quote in each minute, the last "
      "%d minutes\" font-size=\"12\" fill=\"#59636e\">\n",
      kWidth, kHeight, minutes.size());
  // Axes, scales and captions.
  out += formatText("<text x=\"%v\" y=\"14\">ticks per minute</text>\n", kLeft);
  // Three gridlines: zero, half and the full tick scale.
  for (double share : {0.0, 0.5, 1.0}) {
    const double y = ticksY(share * tickScale);
    out += formatText(
        "<line x1=\"%v\" x2=\"%v\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#d1d9e0\"/>"
        "<text x=\"%v\" y=\"%.1f\" text-anchor=\"end\">%v</text>\n",
        kLeft, kRight, y, y, kLeft - 6, y + 4, share * tickScale);
  }
  out += formatText("<text x=\"%v\" y=\"%v\">oldest quote in the minute (log scale)</text>\n",
                    kLeft, kAgeTop - 8);
  for (const AgeMark& mark : kAgeMarks) {
    // Marks above the chosen top are left off the scale.
    if (mark.seconds > ageTop) break;
    const double y = ageY(mark.seconds);
    out += formatText(
        "<line x1=\"%v\" x2=\"%v\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#d1d9e0\"/>"
        "<text x=\"%v\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
        kLeft, kRight, y, y, kLeft - 6, y + 4, mark.label);
  }
  const double silenceY = ageY(silence);
  out += formatText(
      "<line x1=\"%v\" x2=\"%v\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#cf222e\" "
      "stroke-dasharray=\"5 4\"/><text x=\"%v\" y=\"%.1f\" text-anchor=\"end\" "
      "fill=\"#cf222e\">silence (%s)</text>\n",
      kLeft, kRight, silenceY, silenceY, kRight, silenceY - 4, lengthText(silence));
  // One group a minute: its bars and, for a pointer resting on it, its title.
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    const MinuteRow& m = minutes[i];
    const double x = kLeft + static_cast<double>(i) * slot;
    const std::string when = clockText(m.start, subMinute);
    out += "<g><title>" + when + " UTC: ";
    // A row without an age is a minute before the start: it gets a title but no bars.
    if (!m.maxQuoteAge) {
      out += "before the start</title></g>\n";
      continue;
    }
    out += formatText("%d tick%s, the quote at most %s old</title>", m.ticks,
                      m.ticks == 1 ? "" : "s", lengthText(*m.maxQuoteAge));
    // A minute with no ticks draws no tick bar but still draws its age bar.
    if (m.ticks > 0) {
      const double y = ticksY(static_cast<double>(m.ticks));
      out += formatText(
          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#0969da\"/>", x + 2, y,
          slot - 4, kTicksBottom - y);
    }
    const double y = ageY(*m.maxQuoteAge);
    out += formatText(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/></g>\n", x + 2, y,
        slot - 4, kAgeBottom - y, *m.maxQuoteAge >= silence ? "#cf222e" : "#8c959f");
  }
  // Time labels go on every tenth slot, and the right edge is labelled now.
  for (std::size_t i = 0; i < minutes.size(); i += 10) {
    const double x = kLeft + static_cast<double>(i) * slot;
    out += formatText(
        "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%v\" y2=\"%v\" stroke=\"#8c959f\"/>"
        "<text x=\"%.1f\" y=\"%v\" text-anchor=\"middle\">%s</text>\n",
        x, x, kAgeBottom, kAgeBottom + 5, x, kAgeBottom + 20,
        clockText(minutes[i].start, subMinute));
  }
  out += formatText("<text x=\"%v\" y=\"%v\" text-anchor=\"end\">now</text>\n", kRight,
                    kAgeBottom + 20);
  out += "</svg>";
}

}  // namespace quotecheck
