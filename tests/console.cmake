quotecheck_test(console_tests console/format_test.cpp console/log_test.cpp)
