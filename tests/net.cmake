quotecheck_test(net_tests net/feed_connection_test.cpp net/http_client_test.cpp net/loopback_name_test.cpp net/name_lookup_test.cpp
                net/out_of_descriptors_test.cpp)
