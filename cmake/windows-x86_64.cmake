# Cross-building for 64-bit Windows with Debian's mingw-w64 (POSIX threads, which Qt needs).
# The libraries come from the toolchain cache that scripts/windows-toolchain fills:
# Qt 6, libjpeg-turbo and googletest, built for Windows from Debian's source packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(POLYMARK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${POLYMARK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${POLYMARK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${POLYMARK_MINGW_TRIPLE}-windres)

# Where the cached libraries are: given on the command line or in the environment, or else the
# cache's usual place.
if(NOT POLYMARK_WINDOWS_PREFIX)
    if(DEFINED ENV{POLYMARK_WINDOWS_PREFIX})
        set(POLYMARK_WINDOWS_PREFIX "$ENV{POLYMARK_WINDOWS_PREFIX}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(POLYMARK_WINDOWS_PREFIX "$ENV{XDG_CACHE_HOME}/polymark/windows-toolchain/current/prefix")
    else()
        set(POLYMARK_WINDOWS_PREFIX "$ENV{HOME}/.cache/polymark/windows-toolchain/current/prefix")
    endif()
endif()
set(POLYMARK_WINDOWS_PREFIX "${POLYMARK_WINDOWS_PREFIX}" CACHE PATH
    "Prefix of the Windows builds of Qt, libjpeg-turbo and googletest")
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POLYMARK_WINDOWS_PREFIX)

# Libraries, headers and packages only from the mingw sysroot and the cache; programs (Qt's
# host tools among them) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${POLYMARK_MINGW_TRIPLE} ${POLYMARK_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's moc, rcc and uic are the build machine's own, of the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Test programs run under Wine, through a script that gives them the test prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
