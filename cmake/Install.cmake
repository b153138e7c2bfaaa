# `cmake --install` lays out a package that other CMake projects consume with
# find_package(OpenglSwitcherAPI): the library, the companion libraries it loads, the switcher
# program, the headers a host compiles against and the translation template.
include(CMakePackageConfigHelpers)

set(OPENGL_SWITCHER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OpenglSwitcherAPI)
set(OPENGL_SWITCHER_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/OpenglSwitcherAPI)

# The public header reaches these companions' headers and their link interface; the exported
# library names them, so they travel in the same export set.
install(TARGETS OpenglSwitcherAPI ZephraBase ZephraTelemetry
  EXPORT OpenglSwitcherAPITargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

# Loaded by the library at run time only; a host never links them itself.
foreach(companion ZephraRenderProbe ZephraHostKit ZQtUtil ZQtDownloadManager ZephraWidget)
  if(TARGET ${companion})
    install(TARGETS ${companion}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_SKIP
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()

# The switcher program and the probe program must end up next to the host's executable; the package
# exports them so a host can copy them with $<TARGET_FILE:OpenglSwitcherAPI::OpenglSwitcher> and
# $<TARGET_FILE:OpenglSwitcherAPI::OpenglProbe>.
foreach(program OpenglSwitcher OpenglProbe)
  if(TARGET ${program})
    install(TARGETS ${program} EXPORT OpenglSwitcherAPITargets
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()

install(FILES
    ${CMAKE_SOURCE_DIR}/App/OpenglSwitcherAPI/OpenglSwitcherAPI.h
    ${CMAKE_BINARY_DIR}/generated/OpenglSwitcherAPIExport.h
  DESTINATION ${OPENGL_SWITCHER_INCLUDE_DIR} COMPONENT Development)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/App/OpenglSwitcherAPI/interfaces/
  DESTINATION ${OPENGL_SWITCHER_INCLUDE_DIR}/interfaces COMPONENT Development
  FILES_MATCHING PATTERN "*.h")
install(FILES
    ${CMAKE_SOURCE_DIR}/Companion/ZephraBase/IRefCountable.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraBase/RefCountImpl.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraBase/ioPath.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraTelemetry/IApplicationTracker.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraTelemetry/IApplicationTrackerWrapper.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraTelemetry/ApplicationTrackerWrapperDefault.h
    ${CMAKE_BINARY_DIR}/generated/ZephraBaseExport.h
    ${CMAKE_BINARY_DIR}/generated/ZephraTelemetryExport.h
  DESTINATION ${OPENGL_SWITCHER_INCLUDE_DIR}/Companion COMPONENT Development)

if(EXISTS ${CMAKE_SOURCE_DIR}/translations/OpenglSwitcherAPI.ts)
  install(FILES ${CMAKE_SOURCE_DIR}/translations/OpenglSwitcherAPI.ts
    DESTINATION ${CMAKE_INSTALL_DATADIR}/OpenglSwitcherAPI/translations COMPONENT Development)
endif()

install(EXPORT OpenglSwitcherAPITargets
  NAMESPACE OpenglSwitcherAPI::
  FILE OpenglSwitcherAPITargets.cmake
  DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR}
  COMPONENT Development)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OpenglSwitcherAPIConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfig.cmake
  INSTALL_DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfig.cmake
    ${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfigVersion.cmake
  DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR} COMPONENT Development)
include(${CMAKE_SOURCE_DIR}/cmake/BrandingInstall.cmake)
