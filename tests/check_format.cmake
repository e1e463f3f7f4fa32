# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ file of the project differs from what clang-format makes of it.
file(GLOB_RECURSE sources
     ${ROOT}/data/*.cpp ${ROOT}/data/*.h ${ROOT}/query/*.cpp ${ROOT}/query/*.h
     ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h ${ROOT}/headtitle/*.cpp ${ROOT}/headtitle/*.h
     ${ROOT}/ui/*.cpp ${ROOT}/ui/*.h ${ROOT}/cli/*.cpp ${ROOT}/cli/*.h
     ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/tools/*.cpp
     ${ROOT}/fuzz/*.cpp ${ROOT}/fuzz/*.h)
if(NOT sources)
    return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "clang-format would change these files:\n${out}")
endif()
