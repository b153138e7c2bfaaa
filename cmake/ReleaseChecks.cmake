# Warns when a release is configured so that its switches are bound to fail: without a trusted
# digest or signing key every downloaded module is refused, and the placeholder server does not exist. A testing
# build is left alone: its tests give both through the environment.
# Runs in a configure and, for its own test, as a script (cmake -D... -P ReleaseChecks.cmake).
if(NOT OPENGL_SWITCHER_TESTING AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  if(OPENGL_SWITCHER_TRUSTED_SHA256 STREQUAL "" AND "${OPENGL_SWITCHER_TRUSTED_ED25519}" STREQUAL "")
    message(WARNING
      "OPENGL_SWITCHER_TRUSTED_SHA256 is empty: this release refuses every downloaded software module. "
      "A switch to the software implementation shows the download progress, then fails and reports "
      "UNPACK_FAILED, and the library logs a WARNING once per process. Set it to the SHA-256 of the "
      "module your server offers (several digests separated by semicolons), or set "
      "OPENGL_SWITCHER_TRUSTED_ED25519 to the public key that signs your modules.")
  endif()
  if(OPENGL_SWITCHER_DOWNLOAD_SERVER STREQUAL OPENGL_SWITCHER_PLACEHOLDER_SERVER)
    message(WARNING
      "OPENGL_SWITCHER_DOWNLOAD_SERVER is the placeholder ${OPENGL_SWITCHER_PLACEHOLDER_SERVER}, which does "
      "not exist: the strict check finds no problem device list beyond a cached one, and a switch that "
      "needs the software module reports NO_NETWORK or DOWNLOAD_FAILED. Set it to the scheme and host "
      "of your download server.")
  endif()
endif()
