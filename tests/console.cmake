quotecheck_test(console_tests console/clock_time_test.cpp console/exposition_test.cpp
  console/format_test.cpp console/log_test.cpp)
