quotecheck_test(market_tests
  market/day_rule_test.cpp
  market/market_clock_test.cpp
  market/market_schedule_test.cpp
  market/trading_year_test.cpp
)
target_link_libraries(market_tests PRIVATE quotecheck_market)
target_compile_definitions(market_tests PRIVATE QUOTECHECK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
