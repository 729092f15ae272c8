quotecheck_test(plugin_tests
  plugin/nagios_range_test.cpp
  plugin/check_options_test.cpp
  plugin/check_quality_test.cpp
  plugin/check_situations_test.cpp
  plugin/check_price_scenarios_test.cpp
)
target_link_libraries(plugin_tests PRIVATE quotecheck_plugin quotecheck_demo_backend)

# The built plugin against the demo backend program, on ephemeral ports, with
# the Prometheus tools from Debian's prometheus and prometheus-node-exporter.
find_program(PROMTOOL promtool)
find_program(NODE_EXPORTER NAMES prometheus-node-exporter node_exporter)
# libfaketime (Debian's libfaketime, which the faketime package brings).
find_library(LIBFAKETIME NAMES libfaketime.so.1 PATH_SUFFIXES faketime)
find_program(SETPRIV setpriv)
add_executable(plugin_binary_tests plugin/check_binary_test.cpp)
target_link_libraries(plugin_binary_tests PRIVATE quotecheck_test_support GTest::gtest_main)
target_compile_definitions(plugin_binary_tests PRIVATE
  CHECK_QUOTECHECK_BINARY="$<TARGET_FILE:check_quotecheck>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>"
  PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>"
  NODE_EXPORTER="$<$<BOOL:${NODE_EXPORTER}>:${NODE_EXPORTER}>"
  LIBFAKETIME="$<$<BOOL:${LIBFAKETIME}>:${LIBFAKETIME}>"
  SETPRIV="$<$<BOOL:${SETPRIV}>:${SETPRIV}>")
add_dependencies(plugin_binary_tests check_quotecheck quotecheck-backend)
gtest_discover_tests(plugin_binary_tests DISCOVERY_TIMEOUT 60)

# The plugin with its default port: one at a time with the other port-7999 tests.
add_executable(plugin_e2e_tests plugin/check_e2e_test.cpp)
target_link_libraries(plugin_e2e_tests PRIVATE quotecheck_test_support GTest::gtest_main)
target_compile_definitions(plugin_e2e_tests PRIVATE
  CHECK_QUOTECHECK_BINARY="$<TARGET_FILE:check_quotecheck>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>")
add_dependencies(plugin_e2e_tests check_quotecheck quotecheck-backend)
gtest_discover_tests(plugin_e2e_tests DISCOVERY_TIMEOUT 60
  PROPERTIES RESOURCE_LOCK backend_port_7999 LABELS e2e)

# The shipped examples judged by the real engines (Debian's icinga2-bin,
# nagios4-core, nagios-nrpe-server, nagios-nrpe-plugin, systemd, prometheus),
# their daemons started by the tests on loopback.
find_program(ICINGA2 icinga2 PATHS /usr/sbin)
find_program(NAGIOS4 nagios4 PATHS /usr/sbin)
find_program(NRPE nrpe PATHS /usr/sbin)
find_program(CHECK_NRPE check_nrpe PATHS /usr/lib/nagios/plugins)
find_program(SYSTEMD_ANALYZE systemd-analyze)
add_executable(plugin_engine_tests plugin/monitoring_engines_test.cpp)
target_link_libraries(plugin_engine_tests PRIVATE quotecheck_test_support GTest::gtest_main)
target_compile_definitions(plugin_engine_tests PRIVATE
  QUOTECHECK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  CHECK_QUOTECHECK_BINARY="$<TARGET_FILE:check_quotecheck>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>"
  ICINGA2="$<$<BOOL:${ICINGA2}>:${ICINGA2}>"
  NAGIOS4="$<$<BOOL:${NAGIOS4}>:${NAGIOS4}>"
  NRPE="$<$<BOOL:${NRPE}>:${NRPE}>"
  CHECK_NRPE="$<$<BOOL:${CHECK_NRPE}>:${CHECK_NRPE}>"
  SYSTEMD_ANALYZE="$<$<BOOL:${SYSTEMD_ANALYZE}>:${SYSTEMD_ANALYZE}>"
  NODE_EXPORTER="$<$<BOOL:${NODE_EXPORTER}>:${NODE_EXPORTER}>"
  SETPRIV="$<$<BOOL:${SETPRIV}>:${SETPRIV}>")
add_dependencies(plugin_engine_tests check_quotecheck quotecheck-backend)
gtest_discover_tests(plugin_engine_tests DISCOVERY_TIMEOUT 60)
