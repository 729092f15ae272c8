quotecheck_test(json_tests json/login_token_test.cpp json/tick_decode_test.cpp)
