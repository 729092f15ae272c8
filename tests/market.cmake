quotecheck_test(market_tests
  market/market_clock_test.cpp
  market/market_schedule_test.cpp
)
target_link_libraries(market_tests PRIVATE quotecheck_market)
