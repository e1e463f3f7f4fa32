# SPDX-License-Identifier: GPL-3.0-or-later
# Malformed tables: the embedding tool must fail, name the line at fault and say what is
# wrong, and leave no output behind.
file(MAKE_DIRECTORY ${WORK})
set(ok_tail "station\t0\t甲\nplace\t甲\t0\t0\nplace\t乙\t1\t1\n")
set(cases
    "no separator|route\t1\t1甲乙\n|:1: error: route row has no '>'"
    "no line name|route\t1\t>甲>\n|:1: error: route row has no line name"
    "no final separator|route\t1\t1>甲>乙\n|:1: error: route row does not end with '>'"
    "empty stop|# comment\nroute\t1\t1>甲>>乙>\n|:2: error: route row has an empty stop name"
    "index out of order|route\t1\t1>甲>\nroute\t3\t3>乙>\n|:2: error: route index 3 out of order"
    "missing field|route\t1\n|:1: error: a 'route' record has 3"
    "unknown kind|route\t1\t1>甲>\nstops\t1\n|:2: error: unknown record kind"
    "bad coordinate|route\t1\t1>甲>\nstation\t0\t甲\nplace\t甲\tx\t0\n|:3: error: coordinate 'x'"
    "stop without place|route\t1\t1>甲>丙>\nstation\t0\t甲\nplace\t甲\t0\t0\n|:1: error: stop '丙' has no place"
    "twice placed|route\t1\t1>甲>\nstation\t0\t甲\nplace\t甲\t0\t0\nplace\t甲\t1\t1\n|:4: error: stop '甲' already has coordinates"
    "station gap|route\t1\t1>甲>\nstation\t1\t甲\n|:2: error: station index 1 out of order"
    "line place off the line|route\t1\t1>甲>\nstation\t0\t甲\nplace\t甲\t0\t0\nplace\t乙\t1\t1\t1\n|:4: error: route 1 has no stop '乙'"
    "line place placed twice|route\t1\t1>甲>\nstation\t0\t甲\nplace\t甲\t0\t0\t1\nplace\t甲\t1\t1\t1\n|:4: error: stop '甲' of route 1 already has"
    "line place of another route|route\t1\t1>甲>\nroute\t2\t2>甲>\nstation\t0\t甲\nplace\t甲\t0\t0\t1\n|:2: error: stop '甲' has no place"
    "place with six fields|route\t1\t1>甲>\nstation\t0\t甲\nplace\t甲\t0\t0\t1\t2\n|:3: error: a 'place' record has 4 or 5")
set(n 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 what)
    list(GET parts 1 text)
    list(GET parts 2 expected)
    string(REPLACE "\\t" "\t" text "${text}")
    string(REPLACE "\\n" "\n" text "${text}")
    set(table ${WORK}/case${n}.tsv)
    set(out ${WORK}/case${n}.cpp)
    file(REMOVE ${out})
    file(WRITE ${table} "${text}")
    execute_process(COMMAND ${TOOL} ${table} ${out} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(rc EQUAL 0)
        message(SEND_ERROR "${what}: the tool accepted the table")
    elseif(NOT err MATCHES "case${n}\\.tsv${expected}")
        message(SEND_ERROR "${what}: expected '${expected}', the tool said: ${err}")
    endif()
    if(EXISTS ${out})
        message(SEND_ERROR "${what}: output written for a malformed table")
    endif()
    math(EXPR n "${n} + 1")
endforeach()

# A well-formed table passes, also where a route's stop stands elsewhere than its name's place
# or has only the route's own place.
file(WRITE ${WORK}/good.tsv
     "route\t1\t1>甲>乙>\nroute\t2\t2>甲>丙>\n${ok_tail}place\t甲\t9\t9\t2\nplace\t丙\t9\t8\t2\n")
execute_process(COMMAND ${TOOL} ${WORK}/good.tsv ${WORK}/good.cpp RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/good.cpp)
    message(SEND_ERROR "a well-formed table was refused: ${err}")
endif()
