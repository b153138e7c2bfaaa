# The API reference of the public headers, made by Doxygen with the "docs" target into
# <build>/docs/api. A warning (an undocumented declaration, a broken reference) fails it. Without
# Doxygen the build has no reference and the package none either.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no docs target, and the suite's configuration.docs is skipped")
  return()
endif()

set(OPENGL_SWITCHER_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/App/OpenglSwitcherAPI/OpenglSwitcherAPI.h
  ${PROJECT_SOURCE_DIR}/App/OpenglSwitcherAPI/HostServices.h
  ${PROJECT_SOURCE_DIR}/App/OpenglSwitcherAPI/interfaces/ISettingsManager.h
  ${PROJECT_SOURCE_DIR}/App/OpenglSwitcherAPI/interfaces/ICustomizationManager.h
  ${PROJECT_SOURCE_DIR}/App/OpenglSwitcherAPI/interfaces/ILinksManager.h
  ${PROJECT_SOURCE_DIR}/Companion/ZephraBase/IRefCountable.h
  ${PROJECT_SOURCE_DIR}/Companion/ZephraBase/RefCountImpl.h
  ${PROJECT_SOURCE_DIR}/Companion/ZephraTelemetry/IApplicationTracker.h
  ${PROJECT_SOURCE_DIR}/docs/api-mainpage.md)

set(DOXYGEN_PROJECT_NAME "OpenglSwitcherAPI")
set(DOXYGEN_PROJECT_NUMBER "${PROJECT_VERSION}")
set(DOXYGEN_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/docs/api")
# Doxygen makes only the last folder of the path itself.
file(MAKE_DIRECTORY "${DOXYGEN_OUTPUT_DIRECTORY}")
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE "${PROJECT_SOURCE_DIR}/docs/api-mainpage.md")
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_FULL_PATH_NAMES NO)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
set(DOXYGEN_QUIET YES)
# The export marks are the compiler's business, not the reader's.
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED OPENGLSWITCHERAPI_EXPORT= ZEPHRABASE_EXPORT= ZEPHRATELEMETRY_EXPORT=)
# Part of every build, so that `cmake --install` puts the reference into the package beside the
# headers it documents (<prefix>/share/doc/OpenglSwitcherAPI/api/index.html).
doxygen_add_docs(docs ${OPENGL_SWITCHER_PUBLIC_HEADERS} ALL COMMENT "Writing the API reference into docs/api")
install(DIRECTORY ${DOXYGEN_OUTPUT_DIRECTORY}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api COMPONENT Documentation)
