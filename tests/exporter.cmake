# The exporter in-process against the stand-in backend, and the built program
# against the demo backend program, scraped by promtool and a real Prometheus
# (Debian's prometheus), on ephemeral ports.
find_program(PROMETHEUS prometheus)
quotecheck_test(exporter_tests exporter/exporter_test.cpp)
target_link_libraries(exporter_tests PRIVATE quotecheck_exporter_lib quotecheck_demo_backend)
target_compile_definitions(exporter_tests PRIVATE PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>")

add_executable(exporter_binary_tests exporter/exporter_binary_test.cpp)
target_link_libraries(exporter_binary_tests PRIVATE quotecheck_test_support quotecheck_version
  GTest::gtest_main)
target_compile_definitions(exporter_binary_tests PRIVATE
  QUOTECHECK_EXPORTER_BINARY="$<TARGET_FILE:quotecheck_exporter>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>"
  PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>"
  PROMETHEUS="$<$<BOOL:${PROMETHEUS}>:${PROMETHEUS}>")
add_dependencies(exporter_binary_tests quotecheck_exporter quotecheck-backend)
gtest_discover_tests(exporter_binary_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
