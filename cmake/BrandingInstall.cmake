# The branding function travels with the package; its config file includes it, so a host that
# found the package can call opengl_switcher_add_branding() at once.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/OpenglSwitcherBranding.cmake ${CMAKE_SOURCE_DIR}/cmake/OpenglSwitcherBranding.cpp.in
  DESTINATION ${OPENGL_SWITCHER_CMAKE_DIR} COMPONENT Development)
