quotecheck_test(backend_tests backend/stand_in_backend_test.cpp)

quotecheck_test(backend_contract_tests
  backend/demo_contract_test.cpp
  backend/demo_parts_test.cpp
  backend/demo_prices_test.cpp
  backend/demo_program_test.cpp
  backend/demo_scenarios_test.cpp
)
target_link_libraries(backend_contract_tests PRIVATE quotecheck_demo_backend)
add_dependencies(backend_contract_tests quotecheck-backend)
target_compile_definitions(backend_contract_tests PRIVATE
  QUOTECHECK_BACKEND_PROGRAM="$<TARGET_FILE:quotecheck-backend>")
