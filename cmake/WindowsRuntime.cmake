# The Windows build lays beside its programs the DLLs they load, as a host's installer would: Qt and
# its windows platform plugin, QuaZip, zlib, glog and the compiler's runtime. The programs then run
# from bin/ under Wine (or Windows) with nothing on PATH.
set(osa_runtime_files
  $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Core> $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Gui> $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Widgets> $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Network>
  $<TARGET_FILE:QuaZip::QuaZip> $<TARGET_FILE:glog::glog>)
if(OPENGL_SWITCHER_TESTING)
  find_package(Qt${OPENGL_SWITCHER_QT_MAJOR} ${OPENGL_SWITCHER_QT_MINIMUM} REQUIRED COMPONENTS Test)
  list(APPEND osa_runtime_files $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Test>)
endif()
if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}")
      find_file(path NAMES ${dll} PATHS /usr/${OSA_MINGW_PREFIX}/lib /usr/${OSA_MINGW_PREFIX}/bin NO_CACHE REQUIRED)
    endif()
    list(APPEND osa_runtime_files ${path})
  endforeach()
endif()

add_custom_target(osa_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/styles
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${osa_runtime_files} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::QWindowsIntegrationPlugin>
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::QWindowsVistaStylePlugin>
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/styles
  COMMENT "Laying the Windows runtime DLLs beside the programs"
  VERBATIM)
