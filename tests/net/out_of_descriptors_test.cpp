// With every descriptor taken, the HTTP client and the feed's opening answer
// with an error value; Asio's throw for its reactor never leaves the layer.
#include "net/feed_connection.hpp"
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace quotecheck {
namespace {

// Runs in a child of its own: takes every descriptor the limit leaves, then
// tries both; exit status 0 only when each gave an error and none threw.
[[noreturn]] void tryWithoutDescriptors() {
  rlimit few{64, 64};
  if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(10);
  while (open("/dev/null", O_RDONLY) >= 0) {
  }
  if (errno != EMFILE) _exit(11);

  HttpRequest request;
  request.method = "GET";
  request.url = "http://127.0.0.1:7/health";
  request.timeout = std::chrono::seconds(5);
  if (httpExchange(request).error.empty()) _exit(12);

  FeedDialer dialer;
  dialer.handshakeTimeout = std::chrono::seconds(5);
  FeedOpening opening = openFeed({"127.0.0.1", 7, "/ws"}, dialer);
  if (opening.conn || opening.error.empty()) _exit(13);
  _exit(0);
}

TEST(OutOfDescriptors, TheClientsAnswerWithAnErrorAndNeverThrow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own (UBSan opens a pipe to "
                  "check a vptr), and none are left";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(tryWithoutDescriptors(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quotecheck
