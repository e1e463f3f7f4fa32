# SPDX-License-Identifier: GPL-3.0-or-later
# How a layer is built and tested. Every layer's library and every layer's test suite is declared
# with one of the two functions below, so that they all include the same way, build as C++20,
# install alike and name their tests alike.

# kavento_layer_library(<target> [SHARED | HEADER_ONLY] [ON <target>...] [PRIVATE <target>...]
#                       SOURCES <file>...)
#
# A layer's library. ON names what the layer sits on (linked publicly: whatever uses this layer
# uses those too); PRIVATE what only its own sources use. Includes are written from the tree's
# root ("query/query_engine.h"). A SHARED library is one of the platform's: the program, the
# control library and the tools it starts share one copy of it, so it is installed into the
# private folder beside them. A HEADER_ONLY layer compiles nothing of its own. Any other layer is
# a static library linked into the programs.
function(kavento_layer_library target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "SHARED;HEADER_ONLY" "" "ON;PRIVATE;SOURCES")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kavento_layer_library(${target}): unknown ${arg_UNPARSED_ARGUMENTS}")
    endif()
    set(public PUBLIC)
    if(arg_HEADER_ONLY)
        add_library(${target} INTERFACE ${arg_SOURCES})
        set(public INTERFACE)
    elseif(arg_SHARED)
        add_library(${target} SHARED ${arg_SOURCES})
        install(TARGETS ${target} LIBRARY DESTINATION ${KAVENTO_INSTALL_PRIVATEDIR})
    else()
        add_library(${target} STATIC ${arg_SOURCES})
    endif()
    target_include_directories(${target} ${public} ${PROJECT_SOURCE_DIR})
    target_compile_features(${target} ${public} cxx_std_20)
    target_link_libraries(${target} ${public} ${arg_ON})
    if(arg_PRIVATE)
        target_link_libraries(${target} PRIVATE ${arg_PRIVATE})
    endif()
endfunction()

# kavento_layer_tests(<layer> [WIDGETS] SOURCES <file>... LINKS <target>...
#                     [QT_TEST_CLASSES <class>...] [DISCOVERY <option>...])
#
# A layer's test suite: the program kavento_<layer>_tests (a sub-layer's dots become underscores:
# platform.com -> kavento_platform_com_tests) and its tests in ctest, each named "<layer>.<test>",
# so that `ctest -R '^<layer>\.'` runs exactly this layer's tests (and `^platform\.` every
# platform sub-layer's). GoogleTest suites are discovered, with DISCOVERY passed on to
# gtest_discover_tests. A Qt Test suite lists its classes in QT_TEST_CLASSES instead: each class
# is a ctest of its own, run as `kavento_<layer>_tests <class>`. WIDGETS runs the tests on Qt's
# offscreen platform, since CI has no display.
function(kavento_layer_tests layer)
    cmake_parse_arguments(PARSE_ARGV 1 arg "WIDGETS" "" "SOURCES;LINKS;QT_TEST_CLASSES;DISCOVERY")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "kavento_layer_tests(${layer}): unknown ${arg_UNPARSED_ARGUMENTS}")
    endif()
    string(REPLACE "." "_" id ${layer})
    set(target kavento_${id}_tests)
    add_executable(${target} ${arg_SOURCES})
    target_link_libraries(${target} PRIVATE ${arg_LINKS})
    set(environment)
    if(arg_WIDGETS)
        set(environment QT_QPA_PLATFORM=offscreen)
    endif()
    if(arg_QT_TEST_CLASSES)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        foreach(class IN LISTS arg_QT_TEST_CLASSES)
            add_test(NAME ${layer}.${class} COMMAND ${target} ${class})
            if(environment)
                set_tests_properties(${layer}.${class} PROPERTIES ENVIRONMENT ${environment})
            endif()
        endforeach()
    else()
        set(properties)
        if(environment)
            set(properties PROPERTIES ENVIRONMENT ${environment})
        endif()
        gtest_discover_tests(${target} TEST_PREFIX "${layer}." ${arg_DISCOVERY} ${properties})
    endif()
endfunction()
