# Cross-build for 64-bit Windows with the posix-thread flavour of mingw-w64. Everything from the
# compiler's runtime is linked statically, so the programs run under Wine without extra DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(OSA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OSA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${OSA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OSA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
