# 64-bit Windows build with Debian's mingw-w64 (the posix thread model, for std::mutex).
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VANDREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(VANDREL_MINGW_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
