#include "web/login_refusals.hpp"

#include "base/format.hpp"

namespace quotecheck {

namespace {

double windowSeconds(const LoginRefusals& refusals) {
  return std::chrono::duration<double>(refusals.window).count();
}

}  // namespace

std::string noteLoginRefused(LoginRefusals& refusals, Clock::time_point now,
                             std::string_view from) {
  refusals.latestFrom = from;
  if (refusals.counting) {
    ++refusals.heldBack;
    return {};
  }
  refusals.counting = true;
  refusals.windowEnd = now + refusals.window;
  refusals.heldBack = 0;
  return formatText(
      "web login refused from %s (wrong user or password); more within %v s are "
      "counted in one line",
      from, windowSeconds(refusals));
}

std::string endLoginRefusalWindow(LoginRefusals& refusals) {
  if (!refusals.counting) return {};
  if (refusals.heldBack == 0) {
    refusals.counting = false;
    return {};
  }
  std::string line =
      formatText("web login refused %d more time%s in %v s, the latest from %s", refusals.heldBack,
                 refusals.heldBack == 1 ? "" : "s", windowSeconds(refusals), refusals.latestFrom);
  refusals.heldBack = 0;
  refusals.windowEnd += refusals.window;
  return line;
}

}  // namespace quotecheck
