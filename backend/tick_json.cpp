#include "tick_json.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <cstdio>

namespace quotecheck::backend {
namespace {

void appendPrice(std::string& out, double price, int decimals) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, price);
  out.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

std::string tickJson(const MarketTick& tick, int decimals, BidForm bid) {
  auto text = [](const std::string& s) { return boost::json::serialize(boost::json::string(s)); };
  std::string out = R"({"type":)" + text(tick.Type) + R"(,"symbol":)" + text(tick.Symbol);
  out += R"(,"bid":)";
  if (bid == BidForm::Text) out += '"';
  appendPrice(out, tick.Bid, decimals);
  if (bid == BidForm::Text) out += '"';
  out += R"(,"ask":)";
  appendPrice(out, tick.Ask, decimals);
  out += R"(,"spread":)";
  appendPrice(out, tick.Spread, decimals);
  out += R"(,"timestamp":)" + std::to_string(tick.Timestamp);
  out += R"(,"lp":)" + text(tick.LP) + "}";
  return out;
}

}  // namespace quotecheck::backend
