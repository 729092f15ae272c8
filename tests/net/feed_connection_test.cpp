#include "net/feed_connection.hpp"

#include <gtest/gtest.h>

#include "support/test_backend.hpp"

namespace quotecheck {
namespace {

FeedDialer dialer() {
  FeedDialer d;
  d.handshakeTimeout = std::chrono::seconds(5);
  return d;
}

// A refused opening names the target that was really asked for, by its path:
// the query, which holds the token, never shows.
TEST(FeedConnection, ARefusalNamesThePathAskedForAndNeverTheToken) {
  struct Case {
    std::string target;
    std::string shown;  // after ws://127.0.0.1:PORT
    std::string answer;
  };
  const Case cases[] = {
      {"/ws", "/ws", "HTTP 403 Forbidden"},
      {"/ws?token=s3cret", "/ws", "HTTP 403 Forbidden"},
      // Not the stand-in's feed: it answers the upgrade as a plain request.
      {"/quotes/v2?token=s3cret", "/quotes/v2", "HTTP 404 Not Found"},
  };
  backend::StandInConfig config;
  config.feed.refuseStatus = 403;
  TestBackend backend(config);
  const std::string origin = "ws://127.0.0.1:" + std::to_string(backend.server.port);
  for (const Case& c : cases) {
    FeedOpening opening = openFeed({"127.0.0.1", backend.server.port, c.target}, dialer());
    EXPECT_FALSE(opening.conn) << c.target;
    EXPECT_EQ(opening.error, origin + c.shown + ": handshake answered with " + c.answer)
        << c.target;
    EXPECT_EQ(opening.error.find("s3cret"), std::string::npos) << opening.error;
  }
}

TEST(FeedConnection, AFailedConnectNamesThePathAskedFor) {
  const unsigned short port = closedPort();
  FeedOpening opening = openFeed({"127.0.0.1", port, "/feed?token=s3cret"}, dialer());
  EXPECT_FALSE(opening.conn);
  EXPECT_TRUE(opening.error.starts_with("ws://127.0.0.1:" + std::to_string(port) + "/feed: "))
      << opening.error;
  EXPECT_EQ(opening.error.find("s3cret"), std::string::npos) << opening.error;
}

}  // namespace
}  // namespace quotecheck
