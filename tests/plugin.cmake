quotecheck_test(plugin_tests
  plugin/nagios_range_test.cpp
  plugin/check_options_test.cpp
  plugin/check_situations_test.cpp
)
target_link_libraries(plugin_tests PRIVATE quotecheck_plugin)

# The built plugin against the demo backend program, on ephemeral ports, with
# the Prometheus tools from Debian's prometheus and prometheus-node-exporter.
find_program(PROMTOOL promtool)
find_program(NODE_EXPORTER NAMES prometheus-node-exporter node_exporter)
add_executable(plugin_binary_tests plugin/check_binary_test.cpp)
target_link_libraries(plugin_binary_tests PRIVATE quotecheck_test_support GTest::gtest_main)
target_compile_definitions(plugin_binary_tests PRIVATE
  CHECK_QUOTECHECK_BINARY="$<TARGET_FILE:check_quotecheck>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>"
  PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>"
  NODE_EXPORTER="$<$<BOOL:${NODE_EXPORTER}>:${NODE_EXPORTER}>")
add_dependencies(plugin_binary_tests check_quotecheck quotecheck-backend)
gtest_discover_tests(plugin_binary_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The plugin with its default port: one at a time with the other port-7999 tests.
add_executable(plugin_e2e_tests plugin/check_e2e_test.cpp)
target_link_libraries(plugin_e2e_tests PRIVATE quotecheck_test_support GTest::gtest_main)
target_compile_definitions(plugin_e2e_tests PRIVATE
  CHECK_QUOTECHECK_BINARY="$<TARGET_FILE:check_quotecheck>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>")
add_dependencies(plugin_e2e_tests check_quotecheck quotecheck-backend)
gtest_discover_tests(plugin_e2e_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 RESOURCE_LOCK backend_port_7999 LABELS e2e)
