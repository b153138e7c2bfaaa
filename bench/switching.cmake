# Intake of a downloaded module against Python's zipfile + hashlib, download throughput against curl.
add_executable(osa_switching_bench ${CMAKE_CURRENT_LIST_DIR}/SwitchingBenchmark.cpp)
target_link_libraries(osa_switching_bench PRIVATE osa_switch_test_support)
target_compile_definitions(osa_switching_bench PRIVATE
  OSA_INTAKE_REFERENCE="${CMAKE_CURRENT_LIST_DIR}/intake-reference.py")
