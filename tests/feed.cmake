quotecheck_test(feed_tests
  feed/clock_time_test.cpp
  feed/loopback_name_test.cpp
  feed/quote_reader_test.cpp
  feed/tick_decode_test.cpp
  feed/tick_line_test.cpp
)
