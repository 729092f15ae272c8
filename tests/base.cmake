quotecheck_test(base_tests base/clock_time_test.cpp base/exposition_test.cpp
  base/format_test.cpp base/log_test.cpp base/rolling_window_test.cpp
  base/value_ring_test.cpp)
