# Stops a configure whose trusted digests or signing keys hold an entry that is not 64 hex digits,
# and warns when a release is configured so that its switches are bound to fail: without a trusted
# digest or signing key every downloaded module is refused, and the placeholder server does not exist. A testing
# build is spared the warnings (its tests give both through the environment), not the stop.
# Runs in a configure and, for its own test, as a script (cmake -D... -P ReleaseChecks.cmake).

# The library skips an entry it cannot read, so a typo would ship a host that trusts nothing and
# says so only at run time. An empty entry stops too: "$A;$B" with B unset gives one, and the
# digest meant is then missing. Capitals are taken, as the library compares without regard to case
# and Windows' Get-FileHash prints them.
function(osa_check_trusted_entries variable what example)
  set(position 0)
  foreach(entry IN LISTS ${variable})
    math(EXPR position "${position} + 1")
    string(LENGTH "${entry}" length)
    if(entry STREQUAL "")
      set(problem "is empty (two semicolons in a row, or one at an end)")
    elseif(NOT entry MATCHES "^[0-9a-fA-F]+$")
      set(problem "is not hex: only 0-9 and a-f belong in it")
    elseif(NOT length EQUAL 64)
      set(problem "has ${length} hex digits, not 64")
    else()
      continue()
    endif()
    message(FATAL_ERROR
      "${variable} entry ${position} \"${entry}\" ${problem}. Each entry is ${what}: exactly 64 hex "
      "digits, ${example}. Several are separated by semicolons, with the whole value quoted for the shell.")
  endforeach()
endfunction()
osa_check_trusted_entries(OPENGL_SWITCHER_TRUSTED_SHA256 "the SHA-256 of a module"
  "as opengl-switcher-pack-module or sha256sum prints it")
osa_check_trusted_entries(OPENGL_SWITCHER_TRUSTED_ED25519 "an Ed25519 public key"
  "as opengl-switcher-pack-module --public-key prints it")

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
