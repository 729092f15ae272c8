#include "run/quote_judge_options.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quotecheck {
namespace {

using Take = std::string (*)(QuoteJudgeSettings&, std::string_view);

// Each option at its bounds, past them, and with what is not a number: the
// error is what follows the option's name, never holding the value.
TEST(QuoteJudgeOptions, EachTakesItsRangeAndRefusesTheRest) {
  const struct {
    Take take;
    const char* value;
    std::string error;  // empty: taken
  } cases[] = {
      {takeFrozenAfter, "1", ""},
      {takeFrozenAfter, "86400", ""},
      {takeFrozenAfter, "0", " needs whole seconds from 1 to 86400"},
      {takeFrozenAfter, "86401", " needs whole seconds from 1 to 86400"},
      {takeFrozenAfter, "2.5", " needs whole seconds from 1 to 86400"},
      {takeSpreadRatio, "2", ""},
      {takeSpreadRatio, "10000", ""},
      {takeSpreadRatio, "7.5", ""},
      {takeSpreadRatio, "1.99", " needs a ratio from 2 to 10000"},
      {takeSpreadRatio, "10000.5", " needs a ratio from 2 to 10000"},
      {takeSpreadRatio, "nan", " needs a ratio from 2 to 10000"},
      {takeSpreadRatio, "inf", " needs a ratio from 2 to 10000"},
      {takeSpreadRatio, "50x", " needs a ratio from 2 to 10000"},
      {takeSpikeMads, "1", ""},
      {takeSpikeMads, "1000", ""},
      {takeSpikeMads, "0.5", " needs a number from 1 to 1000"},
      {takeSpikeMads, "", " needs a number from 1 to 1000"},
      {takeQuoteWindow, "10", ""},
      {takeQuoteWindow, "10000", ""},
      {takeQuoteWindow, "9", " needs whole ticks from 10 to 10000"},
      {takeQuoteWindow, "10001", " needs whole ticks from 10 to 10000"},
      {takeQuoteWindow, "50.5", " needs whole ticks from 10 to 10000"},
      {takeQuoteWindow, "-50", " needs whole ticks from 10 to 10000"},
  };
  for (const auto& c : cases) {
    QuoteJudgeSettings settings;
    EXPECT_EQ(c.take(settings, c.value), c.error) << c.value;
  }
}

TEST(QuoteJudgeOptions, ValuesReachTheSettingsAndTheWindowSetsTheConfirmation) {
  QuoteJudgeSettings s;
  ASSERT_EQ(takeFrozenAfter(s, "90"), "");
  ASSERT_EQ(takeSpreadRatio(s, "12.5"), "");
  ASSERT_EQ(takeSpikeMads(s, "7"), "");
  ASSERT_EQ(takeQuoteWindow(s, "101"), "");
  EXPECT_EQ(s.frozenAfterSeconds, 90);
  EXPECT_EQ(s.spreadRatio, 12.5);
  EXPECT_EQ(s.spikeMads, 7);
  EXPECT_EQ(s.quoteWindow, 101u);
  EXPECT_EQ(s.confirmTicks, 50u);
  // A refused value leaves the setting as it was.
  EXPECT_NE(takeQuoteWindow(s, "3"), "");
  EXPECT_EQ(s.quoteWindow, 101u);
  // The defaults' own pair agrees with the rule the option applies.
  const QuoteJudgeSettings defaults;
  EXPECT_EQ(defaults.confirmTicks, defaults.quoteWindow / 2);
}

// The help lines name the defaults of QuoteJudgeSettings, at the column asked.
TEST(QuoteJudgeOptions, HelpGivesTheDefaultsAtTheColumn) {
  const std::string help = quoteJudgeOptionsHelp(34);
  EXPECT_NE(help.find("     --frozen-after SECONDS       bid and ask standing still"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("1 to 86400 (default 40)"), std::string::npos) << help;
  EXPECT_NE(help.find("2 to 10000 (default 50)"), std::string::npos) << help;
  EXPECT_NE(help.find("1 to 1000 (default 10)"), std::string::npos) << help;
  EXPECT_NE(help.find("10 to 10000 (default 50)"), std::string::npos) << help;
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = help.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    if (!line.starts_with("     --")) {
      EXPECT_EQ(line.find_first_not_of(' '), 34u) << line;
    }
  }
  // A narrow column puts a long option's description on the lines below.
  EXPECT_NE(quoteJudgeOptionsHelp(20).find("     --frozen-after SECONDS\n" + std::string(20, ' ') +
                                           "bid and ask"),
            std::string::npos);
}

}  // namespace
}  // namespace quotecheck
