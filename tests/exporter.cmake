# The exporter in-process against the stand-in backend, and the built program
# against the demo backend program, scraped by promtool and a real Prometheus
# (Debian's prometheus), on ephemeral ports.
find_program(PROMETHEUS prometheus)
find_program(OPENSSL_PROGRAM openssl REQUIRED)
find_program(PRLIMIT prlimit REQUIRED)
# The status page's test opens it in a real browser (scripts/setup.sh --tests).
find_program(CHROMIUM chromium REQUIRED)
quotecheck_test(exporter_tests exporter/exporter_test.cpp exporter/metrics_pages_test.cpp
  exporter/tick_history_test.cpp exporter/session_history_test.cpp exporter/log_watch_test.cpp
  exporter/status_page_test.cpp exporter/quote_quality_test.cpp)
target_link_libraries(exporter_tests PRIVATE quotecheck_exporter_lib quotecheck_demo_backend)
target_compile_definitions(exporter_tests PRIVATE PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>")

quotecheck_test(metric_vocabulary_tests exporter/metric_vocabulary_test.cpp)
target_link_libraries(metric_vocabulary_tests PRIVATE quotecheck_exporter_lib quotecheck_plugin)

add_executable(exporter_binary_tests exporter/exporter_binary_test.cpp)
# The exporter's library for the web layer's TLS (Asio's, over OpenSSL) and bcrypt.
target_link_libraries(exporter_binary_tests PRIVATE quotecheck_test_support quotecheck_version
  quotecheck_exporter_lib GTest::gtest_main)
target_compile_definitions(exporter_binary_tests PRIVATE
  QUOTECHECK_EXPORTER_BINARY="$<TARGET_FILE:quotecheck_exporter>"
  QUOTECHECK_BACKEND_BINARY="$<TARGET_FILE:quotecheck-backend>"
  PROMTOOL="$<$<BOOL:${PROMTOOL}>:${PROMTOOL}>"
  PROMETHEUS="$<$<BOOL:${PROMETHEUS}>:${PROMETHEUS}>"
  LIBFAKETIME="$<$<BOOL:${LIBFAKETIME}>:${LIBFAKETIME}>"
  OPENSSL_PROGRAM="${OPENSSL_PROGRAM}" PRLIMIT="${PRLIMIT}" CHROMIUM="${CHROMIUM}")
add_dependencies(exporter_binary_tests quotecheck_exporter quotecheck-backend)
gtest_discover_tests(exporter_binary_tests DISCOVERY_TIMEOUT 60)
