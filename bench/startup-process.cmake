# Whole-process start-up: the reference program, the smallest host and the program that runs them.
add_executable(osa_bench_startup_reference ${CMAKE_CURRENT_LIST_DIR}/StartupReference.cpp)
target_link_libraries(osa_bench_startup_reference PRIVATE Qt::Widgets)

add_executable(osa_bench_startup_host ${CMAKE_CURRENT_LIST_DIR}/StartupHost.cpp)
target_link_libraries(osa_bench_startup_host PRIVATE OpenglSwitcherAPI OpenglSwitcherHostServices Qt::Widgets)

osa_benchmark(startup_process ${CMAKE_CURRENT_LIST_DIR}/StartupProcessBench.cpp)
target_link_libraries(osa_bench_startup_process PRIVATE osa_test_support Qt::Core)
add_dependencies(osa_bench_startup_process osa_bench_startup_reference osa_bench_startup_host)
