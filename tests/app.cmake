quotecheck_test(app_tests app/tick_line_test.cpp)
