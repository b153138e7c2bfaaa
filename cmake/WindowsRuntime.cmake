# The Windows build lays beside its programs the DLLs they load, as a host's installer would: Qt and
# its windows platform plugin and native style, OpenSSL's two DLLs that Qt Network and the library
# link, QuaZip, zlib, glog and the compiler's runtime. The programs then run
# from bin/ under Wine (or Windows) with nothing on PATH.
set(osa_runtime_files
  $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Core> $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Gui> $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Widgets> $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Network>)
# What the library imports besides Qt: the installed package carries these in bin/, so that a host
# built against it, whose own link closure holds only its Qt and the library, deploys them too.
set(osa_package_runtime_files $<TARGET_FILE:QuaZip::QuaZip> $<TARGET_FILE:glog::glog>)
if(OPENGL_SWITCHER_TESTING)
  find_package(Qt${OPENGL_SWITCHER_QT_MAJOR} ${OPENGL_SWITCHER_QT_MINIMUM} REQUIRED COMPONENTS Test)
  list(APPEND osa_runtime_files $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::Test>)
endif()
# Qt 6 keeps the sample host's QOpenGLWidget in two more libraries, and TLS in a backend plugin
# that Qt Network loads from tls/ at run time: without it no HTTPS request starts.
set(osa_runtime_qt6_plugins "")
if(OPENGL_SWITCHER_QT_MAJOR STREQUAL "6")
  if(OPENGL_SWITCHER_EXAMPLES)
    find_package(Qt6 ${OPENGL_SWITCHER_QT_MINIMUM} REQUIRED COMPONENTS OpenGL OpenGLWidgets)
    list(APPEND osa_runtime_files $<TARGET_FILE:Qt6::OpenGL> $<TARGET_FILE:Qt6::OpenGLWidgets>)
  endif()
  set(osa_runtime_qt6_plugins
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tls
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QTlsBackendOpenSSLPlugin>
            ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tls)
endif()
# Qt Network is linked to the kit's OpenSSL: without these two beside it, no program that uses it starts.
foreach(dll libssl-3-x64.dll libcrypto-3-x64.dll)
  find_file(osa_tls_dll NAMES ${dll} PATHS ${OSA_WINDOWS_KIT}/bin NO_DEFAULT_PATH NO_CACHE)
  if(NOT osa_tls_dll)
    message(FATAL_ERROR "${dll} is not in the Windows kit ${OSA_WINDOWS_KIT}: rebuild it with scripts/build-windows-deps")
  endif()
  list(APPEND osa_package_runtime_files ${osa_tls_dll})
  unset(osa_tls_dll)
endforeach()
if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}")
      find_file(path NAMES ${dll} PATHS /usr/${OSA_MINGW_PREFIX}/lib /usr/${OSA_MINGW_PREFIX}/bin NO_CACHE REQUIRED)
    endif()
    list(APPEND osa_package_runtime_files ${path})
  endforeach()
endif()
list(APPEND osa_runtime_files ${osa_package_runtime_files})

add_custom_target(osa_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/styles
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${osa_runtime_files} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::QWindowsIntegrationPlugin>
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt${OPENGL_SWITCHER_QT_MAJOR}::QWindowsVistaStylePlugin>
          ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/styles
  ${osa_runtime_qt6_plugins}
  COMMENT "Laying the Windows runtime DLLs beside the programs"
  VERBATIM)
