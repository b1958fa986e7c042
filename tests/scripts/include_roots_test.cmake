# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles one planted include with the include directories that the build
# gives a target: a header of a folder the target does not link must not be
# found, and one of a folder it links must be (so that the failure is the
# include's). Run by ctest as: cmake -DCOMPILER=... -DWORK=... -DCASES=...
# -P include_roots_test.cmake, where CASES is target|include|found-or-missing
# joined by "^", and INCLUDES_<target> the target's include folders joined
# by "|".
string(REPLACE "^" ";" cases "${CASES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures 0)
set(number 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 target)
    list(GET fields 1 include)
    list(GET fields 2 expected)
    string(REPLACE "|" ";" folders "${INCLUDES_${target}}")
    list(TRANSFORM folders PREPEND "-I")
    math(EXPR number "${number} + 1")
    set(source ${WORK}/planted_${number}.cpp)
    file(WRITE ${source} "#include ${include}\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${folders} ${source}
        RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
    string(REGEX REPLACE "^[\"<](.*)[\">]$" "\\1" header "${include}")
    string(FIND "${errors}" "${header}" named)
    if(result EQUAL 0)
        set(outcome found)
    elseif(named GREATER -1 AND errors MATCHES "No such file|file not found")
        set(outcome missing)
    else()
        set(outcome "failed otherwise: ${errors}")
    endif()
    if(NOT outcome STREQUAL expected)
        message(SEND_ERROR "${target} including ${include}: ${outcome}, expected: ${expected}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures EQUAL 0)
    message(STATUS "include roots: every planted include found or missing as expected")
endif()
