# Intake of a downloaded module against unzip | sha256sum, download throughput against curl.
add_executable(osa_switching_bench ${CMAKE_CURRENT_LIST_DIR}/SwitchingBenchmark.cpp)
target_link_libraries(osa_switching_bench PRIVATE osa_switch_test_support)
