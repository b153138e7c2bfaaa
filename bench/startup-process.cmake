# Whole-process start-up: the reference program, the smallest host and the program that runs them.
add_executable(osa_bench_startup_reference ${CMAKE_CURRENT_LIST_DIR}/StartupReference.cpp)
target_link_libraries(osa_bench_startup_reference PRIVATE Qt::Widgets)

add_executable(osa_bench_startup_host ${CMAKE_CURRENT_LIST_DIR}/StartupHost.cpp)
target_link_libraries(osa_bench_startup_host PRIVATE OpenglSwitcherAPI OpenglSwitcherHostServices Qt::Widgets)

osa_benchmark(startup_process ${CMAKE_CURRENT_LIST_DIR}/StartupProcessBench.cpp)
target_link_libraries(osa_bench_startup_process PRIVATE osa_test_support Qt::Core)
add_dependencies(osa_bench_startup_process osa_bench_startup_reference osa_bench_startup_host)

# What each shared object costs at load: the library, what it links, and the project's own objects.
osa_benchmark(load_cost ${CMAKE_CURRENT_LIST_DIR}/LoadCostBench.cpp)
target_compile_definitions(osa_bench_load_cost PRIVATE
  OSA_LIBRARY_PATH="$<TARGET_FILE:OpenglSwitcherAPI>"
  OSA_QT_WIDGETS_PATH="$<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Widgets>")
target_link_libraries(osa_bench_load_cost PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(osa_bench_load_cost OpenglSwitcherAPI)
