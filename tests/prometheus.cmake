# The alert rules and the Alertmanager routes of contrib/, judged by the real
# engines (Debian's prometheus and prometheus-alertmanager): promtool checks
# the rules and runs their unit tests, amtool checks the routes, and a real
# Prometheus and Alertmanager deliver the alerts of built exporters watching
# demo backends in every failure mode.
find_program(AMTOOL amtool)
find_program(ALERTMANAGER NAMES prometheus-alertmanager alertmanager)
if(PROMTOOL)
  add_test(NAME prometheus_rules_check
    COMMAND ${PROMTOOL} check rules ${PROJECT_SOURCE_DIR}/contrib/prometheus/quotecheck.rules.yml
      ${PROJECT_SOURCE_DIR}/contrib/prometheus/quotecheck.slo.rules.yml)
  add_test(NAME prometheus_rules_unit_tests
    COMMAND ${PROMTOOL} test rules quotecheck.rules.test.yml quotecheck.rules.summer-time.test.yml
      quotecheck.rules.quality.test.yml quotecheck.slo.rules.test.yml
      quotecheck.slo.rules.days.test.yml
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/prometheus)
  add_test(NAME prometheus_scrape_config_check
    COMMAND ${PROMTOOL} check config --syntax-only
      ${PROJECT_SOURCE_DIR}/contrib/prometheus/quotecheck_exporter.yml)
  set_tests_properties(prometheus_rules_unit_tests PROPERTIES PASS_REGULAR_EXPRESSION "SUCCESS")
endif()
if(AMTOOL)
  add_test(NAME alertmanager_routes_check
    COMMAND ${AMTOOL} check-config ${PROJECT_SOURCE_DIR}/contrib/alertmanager/quotecheck.yml)
endif()

add_executable(alert_delivery_tests prometheus/alert_delivery_test.cpp)
target_link_libraries(alert_delivery_tests PRIVATE quotecheck_test_support quotecheck_demo_backend
  GTest::gtest_main)
target_compile_definitions(alert_delivery_tests PRIVATE
  QUOTECHECK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QUOTECHECK_EXPORTER_BINARY="$<TARGET_FILE:quotecheck_exporter>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>"
  PROMETHEUS="$<$<BOOL:${PROMETHEUS}>:${PROMETHEUS}>"
  ALERTMANAGER="$<$<BOOL:${ALERTMANAGER}>:${ALERTMANAGER}>")
add_dependencies(alert_delivery_tests quotecheck_exporter quotecheck-backend)
# About three minutes: the slowest alerts wait for 2 minutes of silence, and
# the realistic day runs past its pause; well within the test presets' limit
# of 600 s for each test.
gtest_discover_tests(alert_delivery_tests DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS alert_delivery)
