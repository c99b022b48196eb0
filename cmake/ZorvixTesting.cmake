set(ZORVIX_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# Qt's offscreen platform on Windows reads fonts only from <Qt libraries>/fonts, which for the
# static Qt is a folder of the machine that built it: without one every text measures wrong. The
# tests get the same DejaVu fonts as on Linux through a qt.conf beside them (Prefix = build tree).
if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(ZORVIX_TEST_FONTS /usr/share/fonts/truetype/dejavu CACHE PATH "fonts for the offscreen tests")
    # Without fontconfig a family nobody has ("Sans Serif", the toolkit's default) falls back to
    # the first font read, so the math font, first by name and much wider, stays out.
    file(GLOB fonts ${ZORVIX_TEST_FONTS}/DejaVuSans*.ttf ${ZORVIX_TEST_FONTS}/DejaVuSerif*.ttf)
    if(NOT fonts)
        message(FATAL_ERROR "No fonts in ${ZORVIX_TEST_FONTS} for the tests (fonts-dejavu-core)")
    endif()
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/lib/fonts)
    file(COPY ${fonts} DESTINATION ${CMAKE_BINARY_DIR}/lib/fonts)
    file(WRITE ${CMAKE_BINARY_DIR}/bin/qt.conf "[Paths]\nPrefix=..\n")
endif()

# zorvix_test_folder(): first thing in each folder of tests/. Once the folder is read, each of its
# tests is labelled with the folder's name, and those that start the real program on a window
# system of their own or check the packages also with "slow": "ctest -LE slow" is the quick
# inner loop, "ctest -L notes" one subsystem's tests.
function(zorvix_test_folder)
    cmake_language(DEFER CALL zorvix_label_folder_tests)
endfunction()
function(zorvix_label_folder_tests)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    get_property(tests DIRECTORY PROPERTY TESTS)
    set(labels ${folder})
    if(folder MATCHES "^(accessibility|desktop|packaging)$")
        list(APPEND labels slow)
    endif()
    if(tests)
        set_property(TEST ${tests} APPEND PROPERTY LABELS ${labels})
    endif()
endfunction()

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
    # A static Qt links only the plugins named; wine hides QT_* variables from the program, so
    # a test with a window system gets the platform on its command line (one without rejects it).
    set(window_system ON)
    foreach(source ${T_SOURCES})
        if(source MATCHES "\\.cpp$")
            file(STRINGS ${source} guiless REGEX "^QTEST_(GUILESS|APPLESS)_MAIN|^    QCoreApplication app")
            if(guiless)
                set(window_system OFF)
            endif()
        endif()
    endforeach()
    if(WIN32 AND window_system)
        qt_import_plugins(${name} INCLUDE Qt6::QOffscreenIntegrationPlugin)
        add_test(NAME ${name} COMMAND ${ZORVIX_WINE_RUN} --qtest $<TARGET_FILE:${name}> -platform offscreen)
    elseif(WIN32)
        add_test(NAME ${name} COMMAND ${ZORVIX_WINE_RUN} --qtest $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000;LANG=C.UTF-8")
endfunction()

# add_plain_test(NAME SOURCES files... LIBS targets...): a googletest program without a display.
# Each of its cases is a test of its own (listed by the program when ctest starts), so that
# ctest spreads them over the cores and names the one that failed.
include(GoogleTest)
function(add_plain_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "LANG=C.UTF-8" LABELS "${folder}")
endfunction()

# googletest for Windows: built here from Debian's sources, as no mingw build of it is packaged.
if(WIN32 AND CMAKE_CROSSCOMPILING AND NOT TARGET GTest::gtest_main)
    set(ZORVIX_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH "googletest sources")
    add_library(zorvix_gtest STATIC ${ZORVIX_GOOGLETEST_SOURCE}/src/gtest-all.cc)
    target_include_directories(zorvix_gtest SYSTEM PUBLIC ${ZORVIX_GOOGLETEST_SOURCE}/include
                                            PRIVATE ${ZORVIX_GOOGLETEST_SOURCE})
    add_library(zorvix_gtest_main STATIC ${ZORVIX_GOOGLETEST_SOURCE}/src/gtest_main.cc)
    target_link_libraries(zorvix_gtest_main PUBLIC zorvix_gtest)
    foreach(t zorvix_gtest zorvix_gtest_main)
        target_compile_options(${t} PRIVATE -w)
        set_target_properties(${t} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endforeach()
    add_library(GTest::gtest ALIAS zorvix_gtest)
    add_library(GTest::gtest_main ALIAS zorvix_gtest_main)
endif()
