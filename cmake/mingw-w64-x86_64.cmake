# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads), run
# under Wine. QUILLET_WINDOWS_PREFIX is where scripts/windows-deps.sh installed the
# cross-built libraries (build/windows-deps/prefix by default).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT QUILLET_WINDOWS_PREFIX)
    set(QUILLET_WINDOWS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix")
endif()
get_filename_component(QUILLET_WINDOWS_PREFIX "${QUILLET_WINDOWS_PREFIX}" ABSOLUTE)
set(QUILLET_WINDOWS_PREFIX "${QUILLET_WINDOWS_PREFIX}" CACHE PATH "The cross-built libraries")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${QUILLET_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
