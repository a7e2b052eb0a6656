# pw_discover_python_tests(<folder> LISTER <script> RUNNER <command>
#                          [PLATFORM <linux|windows>] [SANITIZED <bool>]
#                          [ENVIRONMENT <entries...>])
#
# Registers one CTest test per case of the Python unittest modules in
# <folder>, as gtest_discover_tests does for a Google Test binary: when CTest
# runs (or lists, with -N), LISTER asks unittest's own loader for the cases
# and prints CTest's commands for them, each case with the name, time limit,
# resource lock, fixtures and labels it declares beside itself in Python.
# Each case runs as `<RUNNER> <module>.<Class>.<method>` with ENVIRONMENT
# (generator expressions allowed). A new module or case, or a changed
# declaration, needs no CMake edit and no new configuration: the listing is
# made again whenever a Python file of <folder> is newer than it. A module
# the loader cannot load stops CTest with the loader's message.
#
# PLATFORM: the platform the build is for (linux by default); LISTER is
# given --platform, and lists the cases that declare it.
#
# SANITIZED true: LISTER is given --sanitized, and leaves out the cases that
# declare they do not run under the sanitizers.

function(pw_discover_python_tests folder)
    cmake_parse_arguments(P "" "LISTER;RUNNER;PLATFORM;SANITIZED" "ENVIRONMENT" ${ARGN})
    if(NOT P_LISTER OR NOT P_RUNNER)
        message(FATAL_ERROR "pw_discover_python_tests: LISTER and RUNNER are required")
    endif()
    if(NOT P_PLATFORM)
        set(P_PLATFORM linux)
    endif()
    set(options --cmake --platform ${P_PLATFORM})
    if(P_SANITIZED)
        list(APPEND options --sanitized)
    endif()
    list(JOIN options " " said)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/python-tests)
    # The build's part: what only the build knows (the programs' paths).
    file(GENERATE OUTPUT ${base}-context.cmake CONTENT
"set(PW_E2E_RUNNER [==[${P_RUNNER}]==])
set(PW_E2E_ENVIRONMENT [==[${P_ENVIRONMENT}]==])
")
    # CTest's part, run by CTest each time before it reads the tests.
    file(WRITE ${base}-include.cmake
"include([==[${base}-context.cmake]==])
set(listing [==[${base}-cases.cmake]==])
file(GLOB_RECURSE sources [==[${folder}/*.py]==])
list(APPEND sources [==[${P_LISTER}]==] [==[${base}-context.cmake]==])
set(stale FALSE)
foreach(source IN LISTS sources)
    if(source IS_NEWER_THAN listing)
        set(stale TRUE)
    endif()
endforeach()
if(stale)
    file(REMOVE \${listing})
    execute_process(
        COMMAND /usr/bin/python3 -B [==[${P_LISTER}]==] ${options}
        OUTPUT_VARIABLE cases ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR \"The whole-program cases of ${folder} could not be listed \"
            \"(${P_LISTER} ${said}):\\n\${errors}\")
    endif()
    file(WRITE \${listing} \"\${cases}\")
endif()
include(\${listing})
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}-include.cmake)
endfunction()
