# The real binary on the real port: these run one at a time.
add_executable(e2e_tests e2e/binary_test.cpp)
target_link_libraries(e2e_tests PRIVATE quotecheck_test_support GTest::gtest_main)
target_compile_definitions(e2e_tests PRIVATE
  QUOTECHECK_BINARY="$<TARGET_FILE:quotecheck>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>")
add_dependencies(e2e_tests quotecheck quotecheck-backend)
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60
  PROPERTIES RESOURCE_LOCK backend_port_7999 LABELS e2e)
