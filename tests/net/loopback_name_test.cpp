#include "net/loopback_name.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace quotecheck {
namespace {

struct NameCase {
  const char* host;
  bool loopback;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.host << '"';
}

class LoopbackNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(LoopbackNameTest, AnswersLoopbackNamesItself) {
  const NameCase& c = GetParam();
  EXPECT_EQ(isLoopbackName(c.host), c.loopback) << c.host;
  auto endpoints = loopbackEndpoints(c.host, 7999);
  if (!c.loopback) {
    EXPECT_TRUE(endpoints.empty());
    return;
  }
  ASSERT_EQ(endpoints.size(), 2u);
  EXPECT_EQ(endpoints[0].address().to_string(), "127.0.0.1");
  EXPECT_EQ(endpoints[1].address().to_string(), "::1");
  EXPECT_EQ(endpoints[0].port(), 7999);
  EXPECT_EQ(endpoints[1].port(), 7999);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LoopbackNameTest,
    testing::Values(NameCase{"localhost", true}, NameCase{"localhost.", true},
                    NameCase{"LocalHost", true}, NameCase{"LOCALHOST.", true},
                    NameCase{"api.localhost", true}, NameCase{"a.b.localhost.", true},
                    NameCase{"x.LOCALHOST", true},
                    // Everything else is the resolver's.
                    NameCase{"", false}, NameCase{".", false}, NameCase{"localhost..", false},
                    NameCase{".localhost", false}, NameCase{"a..localhost", false},
                    NameCase{"mylocalhost", false}, NameCase{"localhost.localdomain", false},
                    NameCase{"localhost.example", false}, NameCase{"localhos", false},
                    NameCase{"127.0.0.1", false}, NameCase{"::1", false},
                    NameCase{"backend.example", false}));

}  // namespace
}  // namespace quotecheck
