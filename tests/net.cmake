quotecheck_test(net_tests net/http_client_test.cpp)
