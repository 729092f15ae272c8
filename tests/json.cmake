quotecheck_test(json_tests json/tick_decode_test.cpp)
