# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install` once the files are in place: writes the machine-wide registry file
# with the installed control library's registration and the installed URL bridge as the http
# handler, by running the installed regsvr and bridge with their --machine option. The entries
# name the files where they will be used, under CMAKE_INSTALL_PREFIX, also when DESTDIR puts
# them somewhere else for now (a package being made).
#
# In: KAVENTO_PRIVATE_DIR, KAVENTO_MACHINE_REGISTRY (both relative to the prefix).

set(prefix "${CMAKE_INSTALL_PREFIX}")
set(staged "$ENV{DESTDIR}${prefix}")
set(private "${staged}/${KAVENTO_PRIVATE_DIR}")
set(registry "${staged}/${KAVENTO_MACHINE_REGISTRY}")
message(STATUS "Registering: ${registry}")

get_filename_component(folder "${registry}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(REMOVE "${registry}" "${registry}.lock") # written afresh for this installation
foreach(command IN ITEMS "regsvr;--machine;${private}/Wimbrel.ocx"
                         "kavento-url-bridge;register;--machine")
    list(POP_FRONT command program)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "KAVENTO_MACHINE_REGISTRY=${registry}"
                "${private}/${program}" ${command}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${program} ${command} failed (${status}):\n${output}")
    endif()
endforeach()
file(REMOVE "${registry}.lock")

# The tools record the paths they found themselves at; where DESTDIR stages the files, those
# are moved to the prefix they will be used under.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    file(REAL_PATH "${staged}" stagedReal)
    file(READ "${registry}" text)
    string(REPLACE "${stagedReal}/" "${prefix}/" text "${text}")
    string(FIND "${text}" "${stagedReal}/" left)
    if(NOT left EQUAL -1)
        message(FATAL_ERROR "${registry} still names the staging folder $ENV{DESTDIR}")
    endif()
    file(WRITE "${registry}" "${text}")
endif()
# Read by every user, changed by none but its owner (an administrator).
file(CHMOD "${registry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${registry}")
