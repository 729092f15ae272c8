quotecheck_test(app_tests
  app/connection_stages_test.cpp
  app/hostile_backend_test.cpp
  app/tick_line_test.cpp
  app/login_token_test.cpp
  app/run_record_test.cpp
  app/run_test.cpp
)
