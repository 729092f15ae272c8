# The real binary on the real port: these run one at a time.
add_executable(e2e_tests support/test_backend.cpp support/child_process.cpp e2e/binary_test.cpp)
target_include_directories(e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(e2e_tests PRIVATE quotecheck_core quotecheck_backend GTest::gtest_main)
target_compile_definitions(e2e_tests PRIVATE
  QUOTECHECK_BINARY="$<TARGET_FILE:quotecheck>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>")
add_dependencies(e2e_tests quotecheck quotecheck-backend)
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 RESOURCE_LOCK backend_port_7999 LABELS e2e)
