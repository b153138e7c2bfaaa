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

# Loaded by the library at run time only; a host never links them itself, but deploys them beside
# itself through their imported targets (opengl_switcher_deploy).
foreach(companion ZephraRenderProbe ZephraHostKit ZQtUtil ZQtDownloadManager ZephraWidget)
  install(TARGETS ${companion} EXPORT OpenglSwitcherAPITargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_SKIP
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endforeach()

# The switcher program and the probe program must end up next to the host's executable; the package
# exports them so a host can copy them with $<TARGET_FILE:OpenglSwitcherAPI::OpenglSwitcher> and
# $<TARGET_FILE:OpenglSwitcherAPI::OpenglProbe>.
foreach(program OpenglSwitcher OpenglProbe)
  install(TARGETS ${program} EXPORT OpenglSwitcherAPITargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endforeach()

# An installed file's search path is edited in place by CMake, which pads the build tree's one with
# empty entries to make room, and the loader reads an empty entry as the working folder. These
# targets carry their installed search path in the build tree too: the libraries find each other
# beside themselves there as well, and the two programs need no library of this project, so they
# get no search path at all (the switcher may run elevated in a folder the user chose).
set_target_properties(OpenglSwitcherAPI ZephraBase ZephraTelemetry ZephraRenderProbe ZephraHostKit ZQtUtil
                      ZQtDownloadManager ZephraWidget PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(OpenglSwitcher OpenglProbe PROPERTIES INSTALL_RPATH "" BUILD_WITH_INSTALL_RPATH ON)

# On Windows the package carries the DLLs the library imports besides Qt (QuaZip, zlib, glog,
# OpenSSL, the compiler's runtime), and its configuration names them, so that opengl_switcher_deploy
# lays them beside a host that knows the library only through the package.
if(osa_package_runtime_files)
  install(FILES ${osa_package_runtime_files} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  set(osa_runtime_list "# The DLLs in the package's ${CMAKE_INSTALL_BINDIR}/ that the library needs beside a host.\n")
  string(APPEND osa_runtime_list "set(OpenglSwitcherAPI_RUNTIME_DLLS)\n")
  foreach(file ${osa_package_runtime_files})
    if(file MATCHES "^\\$<TARGET_FILE:(.*)>$")
      set(name "$<TARGET_FILE_NAME:${CMAKE_MATCH_1}>")
    else()
      get_filename_component(name "${file}" NAME)
    endif()
    string(APPEND osa_runtime_list
      "list(APPEND OpenglSwitcherAPI_RUNTIME_DLLS \"\${PACKAGE_PREFIX_DIR}/${CMAKE_INSTALL_BINDIR}/${name}\")\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/package/OpenglSwitcherRuntime.cmake CONTENT "${osa_runtime_list}")
  install(FILES ${CMAKE_BINARY_DIR}/package/OpenglSwitcherRuntime.cmake
    DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR} COMPONENT Development)
endif()

# The ready-made host services: a static library that a host links beside the core, or not at all.
install(TARGETS OpenglSwitcherHostServices
  EXPORT OpenglSwitcherAPITargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

# Only what the public headers reach, all in one folder: they include each other by their bare
# names in quotes, which finds the file beside them, so a host needs only include/ on its path and
# writes <OpenglSwitcherAPI/OpenglSwitcherAPI.h>. The companions' other headers stay out.
install(FILES
    ${CMAKE_SOURCE_DIR}/App/OpenglSwitcherAPI/OpenglSwitcherAPI.h
    ${CMAKE_SOURCE_DIR}/App/OpenglSwitcherAPI/HostServices.h
    ${CMAKE_BINARY_DIR}/generated/OpenglSwitcherAPIExport.h
    ${CMAKE_SOURCE_DIR}/App/OpenglSwitcherAPI/interfaces/ICustomizationManager.h
    ${CMAKE_SOURCE_DIR}/App/OpenglSwitcherAPI/interfaces/ILinksManager.h
    ${CMAKE_SOURCE_DIR}/App/OpenglSwitcherAPI/interfaces/ISettingsManager.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraBase/IRefCountable.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraBase/RefCountImpl.h
    ${CMAKE_SOURCE_DIR}/Companion/ZephraTelemetry/IApplicationTracker.h
    ${CMAKE_BINARY_DIR}/generated/ZephraBaseExport.h
  DESTINATION ${OPENGL_SWITCHER_INCLUDE_DIR} COMPONENT Development)

# pkg-config files for hosts built without CMake. They find their prefix from their own place, so
# the installed tree can be moved.
set(OPENGL_SWITCHER_PC_DL "")
if(CMAKE_DL_LIBS)
  set(OPENGL_SWITCHER_PC_DL "-l${CMAKE_DL_LIBS}")
endif()
file(RELATIVE_PATH OPENGL_SWITCHER_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc OpenglSwitcherAPI OpenglSwitcherHostServices)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/package/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/translations/OpenglSwitcherAPI.ts
  DESTINATION ${CMAKE_INSTALL_DATADIR}/OpenglSwitcherAPI/translations COMPONENT Development)

install(EXPORT OpenglSwitcherAPITargets
  NAMESPACE OpenglSwitcherAPI::
  FILE OpenglSwitcherAPITargets.cmake
  DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR}
  COMPONENT Development)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OpenglSwitcherAPIConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfig.cmake
  INSTALL_DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DATADIR OPENGL_SWITCHER_INCLUDE_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfig.cmake
    ${CMAKE_BINARY_DIR}/package/OpenglSwitcherAPIConfigVersion.cmake
  DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR} COMPONENT Development)
include(${CMAKE_SOURCE_DIR}/cmake/BrandingInstall.cmake)
# The maker's tool that packs a software module as the library downloads it.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/Tools/PackSoftwareModule/opengl-switcher-pack-module
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Development)
# The branding step for hosts built without CMake.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/Tools/Branding/opengl-switcher-brand
  DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Development)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/OpenglSwitcherDeploy.cmake DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR} COMPONENT Development)
# The sample host's sources, which build on their own against the installed package.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Examples/SampleHost/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/OpenglSwitcherAPI/examples/SampleHost COMPONENT Development)
