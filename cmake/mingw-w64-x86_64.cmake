# Cross-build for 64-bit Windows with the posix-thread flavour of mingw-w64. By default everything
# from the compiler's runtime is linked statically, so the programs run under Wine without extra
# DLLs. A build against Qt (OSA_MINGW_SHARED_RUNTIME=ON) shares Qt's runtime DLLs instead, so that
# C++ objects and exceptions cross the DLL boundaries with one runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${OSA_MINGW_PREFIX}-windres)

# OSA_WINDOWS_KIT names the kit that scripts/build-windows-deps builds (Qt, QuaZip, glog, Boost).
set(CMAKE_FIND_ROOT_PATH ${OSA_WINDOWS_KIT} /usr/${OSA_MINGW_PREFIX})
if(OSA_WINDOWS_KIT)
  list(APPEND CMAKE_PREFIX_PATH ${OSA_WINDOWS_KIT}/qt ${OSA_WINDOWS_KIT})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSA_WINDOWS_KIT OSA_MINGW_SHARED_RUNTIME)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT OSA_MINGW_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
