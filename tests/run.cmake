quotecheck_test(run_tests
  run/connection_stages_test.cpp
  run/hostile_backend_test.cpp
  run/login_settings_test.cpp
  run/run_record_test.cpp
  run/run_test.cpp
  run/tick_file_look_test.cpp
)
