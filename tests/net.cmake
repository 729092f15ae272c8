quotecheck_test(net_tests net/http_client_test.cpp net/loopback_name_test.cpp)
