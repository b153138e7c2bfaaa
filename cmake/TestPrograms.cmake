# Registers the project's GoogleTest programs with ctest, one entry per case.
#
#   osa_add_test_program(<target> AREA <area> SOURCES <files...>
#     [LINK <libraries...>] [DEFINITIONS <definitions...>] [DEPENDS <targets...>]
#     [ARGS <arguments...>] [TIMEOUT <seconds>] [COST <weight>] [ENVIRONMENT <NAME=value...>] [LABELS <labels...>]
#     [FIXTURES <fixtures...>] [PRIVATE_HOME] [HTTPS_SERVERS] [SERIAL] [ENTRIES case|suite])
#
# Each case of the program becomes the ctest entry "<area>.<Suite>.<Case>" (a row of a table is a
# case: "<area>.<Prefix>/<Suite>.<Case>/<Row>"), which runs the program with that case alone. With
# ENTRIES suite (or OSA_TEST_ENTRIES=suite for the whole build) an entry is "<area>.<Suite>" and runs
# the suite's cases in one process. The cases are listed at test time, by running the program with
# --gtest_list_tests through the target's CROSSCOMPILING_EMULATOR (Wine in the Windows build) with
# the ENVIRONMENT given; the listing is kept until the program is rebuilt. A program that cannot list
# its cases gets one failing entry "<area>.<target>.listing" that shows what it printed.
#
# Per entry: FIXTURES are the ctest fixtures every entry requires; PRIVATE_HOME gives each entry HOME and XDG_DATA_HOME of its own; HTTPS_SERVERS hands the
# entries the sets of the HTTPS server fixture in turn (where there is one, the Windows build), each
# set held by one entry at a time; SERIAL runs the program's entries one at a time, for programs
# whose cases share files or servers. scripts/check-test-cases checks that the entries run every case.
set(OSA_TEST_ENTRIES "case" CACHE STRING "ctest entries of a test program: one per case, or one per suite")
set_property(CACHE OSA_TEST_ENTRIES PROPERTY STRINGS case suite)

function(osa_add_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PRIVATE_HOME;HTTPS_SERVERS;SERIAL" "AREA;TIMEOUT;ENTRIES;COST"
    "SOURCES;LINK;DEFINITIONS;DEPENDS;ARGS;ENVIRONMENT;LABELS;FIXTURES")
  if(NOT arg_AREA OR NOT arg_SOURCES)
    message(FATAL_ERROR "osa_add_test_program(${target}): AREA and SOURCES are required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "osa_add_test_program(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  if(NOT arg_ENTRIES)
    set(arg_ENTRIES ${OSA_TEST_ENTRIES})
  endif()
  if(NOT arg_ENTRIES MATCHES "^(case|suite)$")
    message(FATAL_ERROR "osa_add_test_program(${target}): ENTRIES is case or suite, not ${arg_ENTRIES}")
  endif()

  add_executable(${target} ${arg_SOURCES})
  if(arg_LINK)
    target_link_libraries(${target} PRIVATE ${arg_LINK})
  endif()
  if(arg_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()

  set(fixtures ${arg_FIXTURES})
  set(server_sets 0)
  if(arg_HTTPS_SERVERS)
    get_property(server_sets GLOBAL PROPERTY osa_https_server_sets)
    if(server_sets)
      list(APPEND fixtures https_servers)
    else()
      set(server_sets 0)
    endif()
  endif()
  set(lock "")
  if(arg_SERIAL)
    set(lock "${target}")
  endif()

  # What the ctest-time script needs, written once the target's file and emulator are known.
  set(entries_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.ctest.cmake")
  set(emulator "$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>")
  file(GENERATE OUTPUT "${entries_file}" CONTENT
"set(osa_area [==[${arg_AREA}]==])
set(osa_target [==[${target}]==])
set(osa_program [==[$<TARGET_FILE:${target}>]==])
set(osa_emulator [==[${emulator}]==])
set(osa_args [==[${arg_ARGS}]==])
set(osa_environment [==[${arg_ENVIRONMENT}]==])
set(osa_labels [==[${arg_AREA};${arg_LABELS}]==])
set(osa_timeout [==[${arg_TIMEOUT}]==])
set(osa_cost [==[${arg_COST}]==])
set(osa_entries [==[${arg_ENTRIES}]==])
set(osa_private_home [==[${arg_PRIVATE_HOME}]==])
set(osa_server_sets [==[${server_sets}]==])
set(osa_fixtures [==[${fixtures}]==])
set(osa_lock [==[${lock}]==])
set(osa_work_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(osa_cmake [==[${CMAKE_COMMAND}]==])
include([==[${OSA_TEST_PROGRAMS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${entries_file}")
  # The list of programs that scripts/check-test-cases compares with the entries.
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/test-programs/${target}.txt" CONTENT
"program=$<TARGET_FILE:${target}>
emulator=$<JOIN:${emulator},\t>
args=$<JOIN:${arg_ARGS},\t>
environment=$<JOIN:${arg_ENVIRONMENT},\t>
")
endfunction()

set(OSA_TEST_PROGRAMS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestProgramEntries.cmake")
