# The exporter in-process against the stand-in backend, and the built program
# against the demo backend program, scraped by promtool and a real Prometheus
# (Debian's prometheus), on ephemeral ports.
find_program(PROMETHEUS prometheus)
quotecheck_test(exporter_tests exporter/exporter_test.cpp)
target_link_libraries(exporter_tests PRIVATE quotecheck_exporter_lib quotecheck_demo_backend)
target_compile_definitions(exporter_tests PRIVATE PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>")

quotecheck_test(metric_vocabulary_tests exporter/metric_vocabulary_test.cpp)
target_link_libraries(metric_vocabulary_tests PRIVATE quotecheck_exporter_lib quotecheck_plugin)

add_executable(exporter_binary_tests exporter/exporter_binary_test.cpp)
target_link_libraries(exporter_binary_tests PRIVATE quotecheck_test_support quotecheck_version
  GTest::gtest_main)
target_compile_definitions(exporter_binary_tests PRIVATE
  QUOTECHECK_EXPORTER_BINARY="$<TARGET_FILE:quotecheck_exporter>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>"
  PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>"
  PROMETHEUS="$<$<BOOL:${PROMETHEUS}>:${PROMETHEUS}>"
  FAKETIME="$<$<BOOL:${FAKETIME}>:${FAKETIME}>")
add_dependencies(exporter_binary_tests quotecheck_exporter quotecheck-backend)
gtest_discover_tests(exporter_binary_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# The alert rules, judged by promtool against their own test cases.
if(PROMTOOL)
  add_test(NAME exporter_alert_rules
    COMMAND ${PROMTOOL} test rules quotecheck_exporter.test.yml
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/contrib/prometheus)
  add_test(NAME exporter_alert_rules_check
    COMMAND ${PROMTOOL} check rules quotecheck_exporter.rules.yml
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/contrib/prometheus)
endif()
