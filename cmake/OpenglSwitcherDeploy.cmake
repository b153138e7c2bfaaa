# opengl_switcher_deploy(TARGET <host> [DESTINATION <dir>])
#
# Lays every file the library needs at run time beside the host's executable: the library, its
# companion libraries, the switcher program and the probe program, the library's catalogues in
# "translations", and on Windows every DLL the host and the library import (Qt, QuaZip, zlib, glog,
# OpenSSL, the compiler's runtime) with Qt's platform, style and (Qt 6) TLS plugins. In the build
# folder this happens after each build of <host>; with DESTINATION, `cmake --install` puts <host>
# and the same files into <dir>, and the installed host finds its libraries beside itself.
function(opengl_switcher_deploy)
  cmake_parse_arguments(PARSE_ARGV 0 DEPLOY "" "TARGET;DESTINATION" "")
  if(NOT DEPLOY_TARGET)
    message(FATAL_ERROR "opengl_switcher_deploy: TARGET is required")
  endif()
  set(host ${DEPLOY_TARGET})
  set(libraries OpenglSwitcherAPI ZephraBase ZephraTelemetry ZephraRenderProbe ZephraHostKit ZQtUtil
                ZQtDownloadManager ZephraWidget)
  set(programs OpenglSwitcher OpenglProbe)

  set(files)
  foreach(library ${libraries})
    set(target OpenglSwitcherAPI::${library})
    if(WIN32)
      list(APPEND files "$<TARGET_FILE:${target}>")
    else()
      # Under the name the loader looks for, the library's soname.
      add_custom_command(TARGET ${host} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>"
                "$<TARGET_FILE_DIR:${host}>/$<TARGET_SONAME_FILE_NAME:${target}>")
      if(DEPLOY_DESTINATION)
        install(FILES "$<TARGET_FILE:${target}>" DESTINATION "${DEPLOY_DESTINATION}"
                RENAME "$<TARGET_SONAME_FILE_NAME:${target}>")
      endif()
    endif()
  endforeach()
  set(program_files)
  foreach(program ${programs})
    list(APPEND program_files "$<TARGET_FILE:OpenglSwitcherAPI::${program}>")
  endforeach()
  if(NOT WIN32)
    # The build folder's host looks beside itself first, where the files above land, so that a copy
    # of the build folder runs as the installed one does.
    set_property(TARGET ${host} APPEND PROPERTY BUILD_RPATH "$ORIGIN")
  endif()
  # The library's catalogues, in the folder InstallTranslations looks in by default.
  file(GLOB catalogues "${OpenglSwitcherAPI_TRANSLATIONS_DIR}/OpenglSwitcherAPI_*.qm")
  if(catalogues)
    add_custom_command(TARGET ${host} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${host}>/translations"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${catalogues} "$<TARGET_FILE_DIR:${host}>/translations")
    if(DEPLOY_DESTINATION)
      install(FILES ${catalogues} DESTINATION "${DEPLOY_DESTINATION}/translations")
    endif()
  endif()
  if(WIN32)
    set(qt Qt${OpenglSwitcherAPI_QT_MAJOR_VERSION})
    # The host's own link closure covers its Qt and the library, not what the library imports
    # itself: Qt Network, and the DLLs the package carries for it (QuaZip, zlib, glog, OpenSSL and
    # the compiler's runtime).
    list(APPEND files "$<TARGET_RUNTIME_DLLS:${host}>" "$<TARGET_FILE:${qt}::Network>" ${OpenglSwitcherAPI_RUNTIME_DLLS})
  endif()
  add_custom_command(TARGET ${host} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} ${program_files} "$<TARGET_FILE_DIR:${host}>"
    COMMAND_EXPAND_LISTS)

  if(WIN32)
    # Qt's plugins, each in its folder beside the host: the platform, the native style (without it
    # Qt draws its own classic look) and, on Qt 6, the TLS backend, without which no HTTPS request
    # goes out.
    foreach(plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin tls:QTlsBackendOpenSSLPlugin)
      string(REPLACE ":" ";" plugin "${plugin}")
      list(GET plugin 0 folder)
      list(GET plugin 1 name)
      if(NOT TARGET ${qt}::${name})
        if(name STREQUAL "QTlsBackendOpenSSLPlugin" AND OpenglSwitcherAPI_QT_MAJOR_VERSION EQUAL 5)
          continue()  # Qt 5 has TLS inside Qt Network
        endif()
        message(FATAL_ERROR "opengl_switcher_deploy: ${qt} has no ${name}, which a host needs in ${folder}/")
      endif()
      add_custom_command(TARGET ${host} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${host}>/${folder}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${qt}::${name}>" "$<TARGET_FILE_DIR:${host}>/${folder}")
      if(DEPLOY_DESTINATION)
        install(FILES "$<TARGET_FILE:${qt}::${name}>" DESTINATION "${DEPLOY_DESTINATION}/${folder}")
      endif()
    endforeach()
  endif()

  if(DEPLOY_DESTINATION)
    install(TARGETS ${host} RUNTIME DESTINATION "${DEPLOY_DESTINATION}")
    install(PROGRAMS ${program_files} DESTINATION "${DEPLOY_DESTINATION}")
    if(files)
      install(FILES ${files} DESTINATION "${DEPLOY_DESTINATION}")
    endif()
    if(NOT WIN32)
      # The installed host takes its libraries from its own folder, whatever else is on the machine.
      # So does the built one, which has them copied beside it: an installed search path that
      # CMake edits would be padded with empty entries, which mean the working folder.
      set_target_properties(${host} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
    endif()
  endif()
endfunction()
