# Cross-compiling both programs for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, which std::thread needs) against a static Qt built with it. ZORVIX_QT_MINGW names that
# Qt; the host tools (moc, rcc, uic) are the build machine's own Qt of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

get_filename_component(zorvix_default_qt "${CMAKE_CURRENT_LIST_DIR}/../../shared/qt-mingw" ABSOLUTE)
set(ZORVIX_QT_MINGW "${zorvix_default_qt}" CACHE PATH "Static Qt 6 built for mingw-w64")
set(QT_HOST_PATH /usr CACHE PATH "Host Qt of the same version (moc, rcc, uic)")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "CMake packages of the host Qt")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${ZORVIX_QT_MINGW}")
list(APPEND CMAKE_PREFIX_PATH "${ZORVIX_QT_MINGW}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Tests and other programs of the build run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
