quotecheck_test(feed_tests feed/quote_reader_test.cpp)
