# Cross-compiling for 32-bit Windows with MinGW-w64 (posix threads).
# Nothing 32-bit runs on this kernel: this build only proves the code
# compiles and links as 32-bit.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
