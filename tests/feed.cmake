quotecheck_test(feed_tests
  feed/tick_decode_test.cpp
  feed/login_token_test.cpp
  feed/clock_time_test.cpp
  feed/tick_line_test.cpp
)
