# The web layer alone: its server on an ephemeral loopback port with a
# handler of the test's (methods, sizes, slow clients, the connection cap,
# running out of descriptors), and the web configuration file.
quotecheck_test(web_tests web/http_server_test.cpp web/login_refusals_test.cpp
  web/web_config_test.cpp)
target_link_libraries(web_tests PRIVATE quotecheck_web)
