# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the network table again with tools/network/generate_network.py and fails unless it is
# byte for byte the committed data/network.tsv. PYTHON3 is the interpreter the configure found.
execute_process(
    COMMAND ${PYTHON3} ${ROOT}/tools/network/generate_network.py --quiet --out ${OUT}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the network generator failed (exit ${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${ROOT}/data/network.tsv
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
    message(FATAL_ERROR "data/network.tsv is not what tools/network/generate_network.py makes; "
                        "run the generator and commit the table")
endif()
