// The demo backend's parts on their own: market, tick JSON, tick files and
// credentials.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "credentials.hpp"
#include "json/tick_decode.hpp"
#include "quote_engine.hpp"
#include "support/tick_list_whole.hpp"
#include "tick_json.hpp"
#include "tick_store.hpp"

namespace quotecheck::backend {
namespace {

namespace fs = std::filesystem;

TEST(QuoteEngine, PublishedBidsMoveByAtLeastTheStepWithRealisticQuotes) {
  QuoteEngine engine =
      makeQuoteEngine({.xauusdStep = 0.25, .xauusd = true, .coarse = false, .seed = 7});
  std::map<std::string, double> lastBid;
  std::map<std::string, int> published;
  const std::set<std::string> providers = {"Zorv2", "Kestrel", "Bluewater", "Harbor"};
  for (int move = 0; move < 20000; ++move) {
    for (const MarketTick& tick : nextQuotes(engine, 1765000000 + move)) {
      const SymbolSpec* spec = nullptr;
      for (const QuoteWalk& walk : engine.walks)
        if (walk.spec.symbol == tick.Symbol) spec = &walk.spec;
      ASSERT_NE(spec, nullptr) << tick.Symbol;
      double previous = lastBid.count(tick.Symbol) ? lastBid[tick.Symbol] : spec->start;
      ASSERT_GE(std::abs(tick.Bid - previous), spec->step - 1e-9)
          << tick.Symbol << " move " << move;
      EXPECT_GE(tick.Spread, spec->minSpread - 1e-9);
      EXPECT_LE(tick.Spread, spec->maxSpread + 1e-9);
      EXPECT_NEAR(tick.Ask - tick.Bid, tick.Spread, 1e-6);
      EXPECT_EQ(tick.Timestamp, 1765000000 + move);
      EXPECT_TRUE(providers.contains(tick.LP)) << tick.LP;
      lastBid[tick.Symbol] = tick.Bid;
      ++published[tick.Symbol];
    }
  }
  EXPECT_EQ(published.size(), 4u);
  // The throttle holds some quotes back, and the walk stays near real prices.
  EXPECT_GT(published["XAUUSD"], 2000);
  EXPECT_LT(published["XAUUSD"], 20000);
  EXPECT_GT(lastBid["XAUUSD"], 2000);
  EXPECT_LT(lastBid["XAUUSD"], 3300);
}

TEST(QuoteEngine, ScenariosLeaveOutXauusdOrEverything) {
  QuoteEngine noGold =
      makeQuoteEngine({.xauusdStep = 0.1, .xauusd = false, .coarse = false, .seed = 1});
  QuoteEngine coarse =
      makeQuoteEngine({.xauusdStep = 0.1, .xauusd = true, .coarse = true, .seed = 1});
  int others = 0;
  for (int move = 0; move < 2000; ++move) {
    for (const MarketTick& tick : nextQuotes(noGold, move)) {
      EXPECT_NE(tick.Symbol, "XAUUSD");
      ++others;
    }
    EXPECT_TRUE(nextQuotes(coarse, move).empty());
  }
  EXPECT_GT(others, 0);
}

TEST(TickJson, DecodesBackToTheTick) {
  MarketTick tick{"quote", "XAUUSD", 2650.1, 2650.55, 0.45, 1765771529, "Ké\"strel"};
  std::string json = tickJson(tick, 2);
  EXPECT_EQ(json.substr(0, 56), R"({"type":"quote","symbol":"XAUUSD","bid":2650.10,"ask":26)");
  TickDecode decoded = decodeTick(json);
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.tick, tick);
}

struct TempRoot {
  TempRoot() {
    char pattern[] = "/tmp/quotecheck-store-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempRoot() { fs::remove_all(path); }
  fs::path path;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string tickAt(double bid, std::int64_t timestamp) {
  return tickJson(MarketTick{"quote", "XAUUSD", bid, bid + 0.4, 0.4, timestamp, "Harbor"}, 2);
}

std::vector<std::string> fileNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TickStore, AppendsOldestFirstAndStartsANewFileOnANewDate) {
  TempRoot root;
  TickStore store;
  ASSERT_EQ(openTickStore(store, root.path).text, "");
  const fs::path dir = root.path / "data/ticks/XAUUSD";
  ASSERT_EQ(appendTick(store, tickAt(2650.00, 1), "2026-03-01").text, "");
  ASSERT_EQ(appendTick(store, tickAt(2650.25, 2), "2026-03-01").text, "");
  ASSERT_EQ(flushTickStore(store).text, "");
  ASSERT_EQ(appendTick(store, tickAt(2650.50, 3), "2026-03-01").text, "");
  ASSERT_EQ(appendTick(store, tickAt(2651.00, 4), "2026-03-02").text, "");  // flushes the old day
  ASSERT_EQ(flushTickStore(store).text, "");

  TickListDecode first = decodeTickList(readFile(dir / "2026-03-01.json"));
  EXPECT_EQ(first.error, "");
  ASSERT_EQ(first.ticks.size(), 3u);
  EXPECT_EQ(first.ticks[0].Timestamp, 1);
  EXPECT_EQ(first.ticks[2].Bid, 2650.50);
  TickListDecode second = decodeTickList(readFile(dir / "2026-03-02.json"));
  ASSERT_EQ(second.ticks.size(), 1u);
  EXPECT_EQ(second.ticks[0].Timestamp, 4);
  EXPECT_EQ(fileNames(dir), (std::vector<std::string>{"2026-03-01.json", "2026-03-02.json"}));
}

TEST(TickStore, ContinuesTheDaysFileOrSetsAnInvalidOneAside) {
  struct Case {
    const char* name;
    std::string existing;
    std::size_t ticksAfter;
    bool setAside;
  } cases[] = {
      {"valid array", "[\n" + tickAt(1, 1) + ",\n" + tickAt(2, 2) + "\n]\n", 3, false},
      {"empty array", "[ ]", 1, false},
      {"cut off", "[\n" + tickAt(1, 1) + ",\n{\"bid\":", 1, true},
      {"not an array", R"({"bid":1})", 1, true},
  };
  for (const Case& c : cases) {
    TempRoot root;
    TickStore store;
    ASSERT_EQ(openTickStore(store, root.path).text, "");
    const fs::path dir = root.path / "data/ticks/XAUUSD";
    std::ofstream(dir / "2026-03-01.json") << c.existing;
    std::ofstream(dir / "2026-03-01.json.tmp") << "[half";  // left by a crash
    ASSERT_EQ(openTickStore(store, root.path).text, "");
    ASSERT_EQ(appendTick(store, tickAt(3, 3), "2026-03-01").text, "") << c.name;
    ASSERT_EQ(flushTickStore(store).text, "") << c.name;
    TickListDecode list = decodeTickList(readFile(dir / "2026-03-01.json"));
    EXPECT_EQ(list.error, "") << c.name;
    ASSERT_EQ(list.ticks.size(), c.ticksAfter) << c.name;
    EXPECT_EQ(list.ticks.back().Timestamp, 3) << c.name;
    std::vector<std::string> expected = {"2026-03-01.json"};
    if (c.setAside) expected.push_back("2026-03-01.json.invalid");
    EXPECT_EQ(fileNames(dir), expected) << c.name;
    if (c.setAside) {
      EXPECT_EQ(readFile(dir / "2026-03-01.json.invalid"), c.existing) << c.name;
    }
  }
}

TEST(TickStore, LocalDateFollowsTheZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  EXPECT_EQ(localDate(1767193200), "2026-01-01");  // 2025-12-31 15:00 UTC
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(localDate(1767193200), "2025-12-31");
  old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

TEST(Credentials, SecretsCompareWholeAndTokensAreRandom) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {{"tulipfox", "tulipfox", true},
               {"tulipfox", "tulipfoX", false},
               {"tulipfox", "tulipfo", false},
               {"tulipfo", "tulipfox", false},
               {"", "", true},
               {"", "x", false},
               {std::string("a\0b", 3), "a", false}};
  for (const Case& c : cases) EXPECT_EQ(sameSecret(c.a, c.b), c.same) << c.a << " / " << c.b;

  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto [token, error] = randomToken();
    ASSERT_EQ(error.text, "");
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(token).second);
  }
}

TEST(Credentials, EnvironmentOverridesTheDefaults) {
  ::unsetenv("QUOTECHECK_BACKEND_ACCOUNT");
  ::unsetenv("QUOTECHECK_BACKEND_PASSWORD");
  Credentials defaults = credentialsFromEnvironment();
  EXPECT_EQ(defaults.account, "demo-user");
  EXPECT_EQ(defaults.password, "tulipfox");
  ::setenv("QUOTECHECK_BACKEND_ACCOUNT", "ops", 1);
  ::setenv("QUOTECHECK_BACKEND_PASSWORD", "s3cret", 1);
  Credentials set = credentialsFromEnvironment();
  EXPECT_EQ(set.account, "ops");
  EXPECT_EQ(set.password, "s3cret");
  ::unsetenv("QUOTECHECK_BACKEND_ACCOUNT");
  ::unsetenv("QUOTECHECK_BACKEND_PASSWORD");
}

TEST(Credentials, RegistryForgetsTheOldestBeyondCapacity) {
  TokenRegistry registry;
  registry.capacity = 2;
  for (std::string token : {"a", "b", "c"}) rememberToken(registry, token);
  EXPECT_FALSE(knownToken(registry, "a"));
  EXPECT_TRUE(knownToken(registry, "b"));
  EXPECT_TRUE(knownToken(registry, "c"));
  EXPECT_FALSE(knownToken(registry, ""));
}

}  // namespace
}  // namespace quotecheck::backend
