# add_qt_test(NAME SOURCES files... LIBS targets...)
# A QtTest program run offscreen, with a watchdog short enough that a dialog nobody closes
# fails the test instead of stalling the suite.
function(add_qt_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test zorvix_test_support ${T_LIBS})
    # Sources are read from the source tree; screenshots go to the test's own folder in the build
    # tree (tests/support/Screenshots.h).
    target_compile_definitions(${name} PRIVATE ZORVIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               ZORVIX_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000;LANG=C.UTF-8")
endfunction()

# add_plain_test(NAME SOURCES files... LIBS targets...): a test program without a display.
function(add_plain_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "LANG=C.UTF-8")
endfunction()
