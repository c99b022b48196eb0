# Builds that give the same bytes wherever and whenever they are made, with nothing set by the
# caller. Included once, right after project(), by every build of zorvix (Linux and Windows).
#
# ZORVIX_SOURCE_DATE_EPOCH: the time every stored date of the build takes, in seconds since 1970.
# It is the caller's SOURCE_DATE_EPOCH when set (dpkg-buildpackage sets it from the changelog),
# else the time of the last commit, else (a tree without git) the time of the top CMakeLists.txt.
# Every tool the build runs (compilers, linkers, rcc, custom commands) sees it as
# SOURCE_DATE_EPOCH: rcc stores it as the time of each embedded file, the PE linker as the image's
# time stamp, and packaging steps as the times of archive entries.
#
# Paths of the source and build trees are cut out of what the compilers write (-ffile-prefix-map),
# so that two checkouts at any depth compile alike.

# The build's own commands carry the epoch back in when CMake reconfigures during a build; only
# a value from outside the build is the caller's.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT DEFINED ENV{ZORVIX_EPOCH_FROM_BUILD})
    set(ZORVIX_CALLER_EPOCH "$ENV{SOURCE_DATE_EPOCH}" CACHE INTERNAL "SOURCE_DATE_EPOCH of the caller")
elseif(NOT DEFINED ENV{ZORVIX_EPOCH_FROM_BUILD})
    unset(ZORVIX_CALLER_EPOCH CACHE)
endif()

if(DEFINED ZORVIX_CALLER_EPOCH)
    set(ZORVIX_SOURCE_DATE_EPOCH "${ZORVIX_CALLER_EPOCH}")
else()
    set(ZORVIX_SOURCE_DATE_EPOCH "")
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
            OUTPUT_VARIABLE ZORVIX_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        # A new commit moves the epoch: CMake looks again when the checkout's HEAD moves.
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --absolute-git-dir
            OUTPUT_VARIABLE zorvix_git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(zorvix_git_dir AND EXISTS ${zorvix_git_dir}/logs/HEAD)
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zorvix_git_dir}/logs/HEAD)
        endif()
    endif()
    if(NOT ZORVIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
        file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt ZORVIX_SOURCE_DATE_EPOCH "%s" UTC)
    endif()
endif()
if(NOT ZORVIX_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${ZORVIX_SOURCE_DATE_EPOCH}'")
endif()
message(STATUS "Stored dates of the build: SOURCE_DATE_EPOCH=${ZORVIX_SOURCE_DATE_EPOCH}")

set(zorvix_epoch_env ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZORVIX_SOURCE_DATE_EPOCH} ZORVIX_EPOCH_FROM_BUILD=1)
list(JOIN zorvix_epoch_env " " zorvix_epoch_env)
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${zorvix_epoch_env}")
# Only a PE image stores the time it was linked; an ELF link is left as it is, so that a new
# commit does not relink every program of a Linux build.
if(WIN32)
    set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${zorvix_epoch_env}")
endif()

if(NOT MSVC)
    # The build tree is usually inside the source tree: its map comes last, so it is tried first.
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
        "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
endif()
