// A name lookup that hangs (a DNS server that never answers) is given up at
// the deadline or on the cancel signal; the lookup here is a stand-in for
// getaddrinfo(3) that blocks until the test lets it go.
#include "net/name_lookup.hpp"

#include "net/cancel_signal.hpp"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quotecheck {
namespace {

using namespace std::chrono_literals;

// Blocks each lookup until released, or 30 s at most, then answers
// 192.0.2.1: an answer that arrives means the wait was not given up.
struct HangingLookup {
  struct Gate {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
  };
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();

  BlockingLookup lookup() const {
    return [gate = gate](const std::string&, unsigned short port, boost::system::error_code&) {
      std::unique_lock lock(gate->mutex);
      gate->released.wait_for(lock, 30s, [&] { return gate->open; });
      return Endpoints{{boost::asio::ip::make_address("192.0.2.1"), port}};
    };
  }
  ~HangingLookup() {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->released.notify_all();
  }
};

TEST(NameLookup, AHangingLookupIsGivenUpOnCancelOrAtTheDeadline) {
  struct Case {
    const char* name;
    bool cancel;
    std::chrono::milliseconds deadlineIn;
    boost::system::error_code expected;
  };
  const Case cases[] = {
      {"cancelled, no deadline", true, 0ms, boost::asio::error::operation_aborted},
      {"deadline in 200 ms", false, 200ms, boost::asio::error::timed_out},
  };
  for (const Case& c : cases) {
    HangingLookup hanging;
    CancelSignal cancel;
    if (c.cancel) cancel.raise();
    const auto deadline =
        c.deadlineIn.count() > 0 ? Clock::now() + c.deadlineIn : Clock::time_point::max();
    const auto started = Clock::now();
    boost::system::error_code ec;
    Endpoints found = lookupName("quotes.example", 7999, deadline, cancel.fd, ec, hanging.lookup());
    EXPECT_EQ(ec, c.expected) << c.name;
    EXPECT_TRUE(found.empty()) << c.name;
    EXPECT_LT(Clock::now() - started, 10s) << c.name;
  }
}

TEST(NameLookup, AnAnswerOrAnErrorComesBackAsTheLookupGaveIt) {
  const Endpoints answer{{boost::asio::ip::make_address("192.0.2.7"), 7999}};
  auto answering = [&](const std::string& host, unsigned short port, boost::system::error_code&) {
    EXPECT_EQ(host, "quotes.example");
    EXPECT_EQ(port, 7999);
    return answer;
  };
  boost::system::error_code ec;
  EXPECT_EQ(lookupName("quotes.example", 7999, Clock::time_point::max(), -1, ec, answering),
            answer);
  EXPECT_FALSE(ec) << ec.message();

  auto failing = [](const std::string&, unsigned short, boost::system::error_code& error) {
    error = boost::asio::error::host_not_found;
    return Endpoints{};
  };
  EXPECT_TRUE(
      lookupName("quotes.example", 7999, Clock::time_point::max(), -1, ec, failing).empty());
  EXPECT_EQ(ec, boost::asio::error::host_not_found);
}

// An address is its own answer, even with a cancel signal raised.
TEST(NameLookup, AnAddressIsNotLookedUp) {
  auto notCalled = [](const std::string& host, unsigned short, boost::system::error_code&) {
    ADD_FAILURE() << host << " was looked up";
    return Endpoints{};
  };
  CancelSignal cancel;
  cancel.raise();
  for (const char* host : {"127.0.0.1", "::1", "192.0.2.7"}) {
    boost::system::error_code ec;
    Endpoints found = lookupName(host, 7999, Clock::time_point::max(), cancel.fd, ec, notCalled);
    EXPECT_FALSE(ec) << host;
    ASSERT_EQ(found.size(), 1u) << host;
    EXPECT_EQ(found[0].address().to_string(), host);
    EXPECT_EQ(found[0].port(), 7999);
  }
}

// The system resolver through the same thread: "127.1", the short form of
// 127.0.0.1 that getaddrinfo(3) reads without asking DNS or /etc/hosts, and
// that is no address to Asio.
TEST(NameLookup, TheSystemResolverAnswersThroughItsThread) {
  boost::system::error_code ec;
  Endpoints found = lookupName("127.1", 7999, Clock::now() + 30s, -1, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], Endpoints::value_type(boost::asio::ip::make_address("127.0.0.1"), 7999));
}

}  // namespace
}  // namespace quotecheck
