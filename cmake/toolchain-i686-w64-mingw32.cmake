# 32-bit Windows build with Debian's mingw-w64 (the posix thread model, for std::mutex).
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VANDREL_MINGW_TRIPLE i686-w64-mingw32)
# SSE arithmetic, not x87: the same results as the 64-bit and Linux builds.
set(VANDREL_MINGW_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
