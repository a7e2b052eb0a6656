# pw_add_python_test_cases(<folder> RUNNER <command...> [ENVIRONMENT <entries...>]
#                          [LIST_FILE <file>])
#
# Registers one CTest test per test case of the Python unittest modules
# <folder>/test_*.py, read from the files themselves, so a new module or a new
# `def test_...` is picked up without editing any CMake list. A case is a
# method `def test_...` indented once inside a class at the top of the module;
# it runs as `<RUNNER> <module>.<Class>.<method>`. Editing a module makes the
# next build configure again, so the list follows the files.
#
# Every case gets ENVIRONMENT, TIMEOUT 300 and RESOURCE_LOCK xdisplay (the
# cases start private display servers, and two at once on a busy machine make
# both slow). A module changes that with comment lines of the form
#
#     # ctest: <KEY> <value>
#
# Before the first class they hold for the whole module; inside a class they
# hold for the next test case only. The keys:
#
#     NAME_PREFIX <prefix>   tests are named <prefix>.<method>
#                            (default: e2e.<module without "test_">)
#     REGISTER_IF <cond>     the module is registered only when the CMake
#                            condition holds, e.g. NOT PWBATCH_SANITIZE
#     ENVIRONMENT <VAR=value>  added to the environment (one per line)
#     <PROPERTY> <value>     a CTest test property, one of those below; an
#                            empty value clears it (e.g. no RESOURCE_LOCK)
#
# Values may name CMake variables as @VAR@. LIST_FILE receives one line per
# registered case (<module>.<Class>.<method>) and "-<module>" per module left
# out, for a test that compares the registration with what unittest finds.

set(PW_PYTHON_TEST_PROPERTIES
    TIMEOUT RESOURCE_LOCK FIXTURES_REQUIRED FIXTURES_SETUP FIXTURES_CLEANUP LABELS
    RUN_SERIAL PROCESSORS COST DEPENDS SKIP_RETURN_CODE WILL_FAIL
    ENVIRONMENT_MODIFICATION)

# Splits "# ctest: KEY value" into key and value.
function(_pw_ctest_directive line out_key out_value)
    string(REGEX REPLACE "^[ \t]*# ctest:[ \t]*" "" body "${line}")
    string(REGEX MATCH "^[A-Z_]+" key "${body}")
    string(LENGTH "${key}" key_length)
    string(SUBSTRING "${body}" ${key_length} -1 value)
    string(STRIP "${value}" value)
    string(CONFIGURE "${value}" value @ONLY)
    set(${out_key} "${key}" PARENT_SCOPE)
    set(${out_value} "${value}" PARENT_SCOPE)
endfunction()

function(pw_add_python_test_cases folder)
    cmake_parse_arguments(P "" "LIST_FILE" "RUNNER;ENVIRONMENT" ${ARGN})
    if(NOT P_RUNNER)
        message(FATAL_ERROR "pw_add_python_test_cases: RUNNER is required")
    endif()
    file(GLOB modules CONFIGURE_DEPENDS ${folder}/test_*.py)
    list(SORT modules)
    set(registered "")
    set(names "")
    foreach(path IN LISTS modules)
        get_filename_component(module ${path} NAME_WE)
        string(REGEX REPLACE "^test_" "" short ${module})

        # Only the lines that matter: top-level classes, test methods one
        # level in, and directives. Reading just these keeps CMake's list
        # syntax away from arbitrary Python text.
        file(READ ${path} text)
        # A case added to a module reaches CTest at the next build.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
        string(REGEX MATCHALL
            "(^|\n)(class [A-Za-z_][A-Za-z0-9_]*|    def test_[A-Za-z0-9_]*|[ \t]*# ctest:[^\n]*)"
            lines "${text}")

        # Properties are kept one variable per key, so that values holding
        # semicolons or nothing at all survive.
        set(prefix e2e.${short})
        set(condition "")
        set(env ${P_ENVIRONMENT})
        set(keys TIMEOUT RESOURCE_LOCK)
        set(prop_TIMEOUT 300)
        set(prop_RESOURCE_LOCK xdisplay)
        set(class "")
        set(cases "")
        set(pending_keys "")
        set(pending_env "")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^\n" "" line "${line}")
            if(line MATCHES "^class ([A-Za-z0-9_]+)")
                if(pending_keys OR pending_env)
                    message(FATAL_ERROR "${path}: a case directive before class "
                        "${CMAKE_MATCH_1} is followed by no test case of its class")
                endif()
                set(class ${CMAKE_MATCH_1})
            elseif(line MATCHES "^    def (test_[A-Za-z0-9_]+)")
                if(class STREQUAL "")
                    message(FATAL_ERROR "${path}: ${CMAKE_MATCH_1} is not inside a class")
                endif()
                set(case ${class}.${CMAKE_MATCH_1})
                list(APPEND cases ${case})
                set(${case}_keys ${pending_keys})
                foreach(key IN LISTS pending_keys)
                    set(${case}_${key} "${pending_${key}}")
                endforeach()
                set(${case}_env "${pending_env}")
                set(pending_keys "")
                set(pending_env "")
            else()
                _pw_ctest_directive("${line}" key value)
                if(class STREQUAL "" AND key STREQUAL "NAME_PREFIX")
                    set(prefix "${value}")
                elseif(class STREQUAL "" AND key STREQUAL "REGISTER_IF")
                    set(condition_text "${value}")
                    separate_arguments(condition UNIX_COMMAND "${value}")
                elseif(class STREQUAL "" AND key STREQUAL "ENVIRONMENT")
                    list(APPEND env "${value}")
                elseif(class STREQUAL "" AND key IN_LIST PW_PYTHON_TEST_PROPERTIES)
                    list(APPEND keys ${key})
                    set(prop_${key} "${value}")
                elseif(key STREQUAL "ENVIRONMENT")
                    list(APPEND pending_env "${value}")
                elseif(key IN_LIST PW_PYTHON_TEST_PROPERTIES)
                    list(APPEND pending_keys ${key})
                    set(pending_${key} "${value}")
                else()
                    message(FATAL_ERROR "${path}: '${line}' is not a directive for this place")
                endif()
            endif()
        endforeach()
        list(REMOVE_DUPLICATES keys)
        if(pending_keys OR pending_env)
            message(FATAL_ERROR "${path}: the last case directive is followed by no test case")
        endif()

        if(NOT cases)
            message(FATAL_ERROR "${path}: no test cases found (methods `def test_...` "
                "indented once inside a top-level class)")
        endif()
        if(condition AND NOT (${condition}))
            message(STATUS "${module}: not registered in this build (${condition_text})")
            list(APPEND registered -${module})
            continue()
        endif()

        foreach(case IN LISTS cases)
            string(REGEX REPLACE ".*\\." "" method ${case})
            set(name ${prefix}.${method})
            if(name IN_LIST names)
                message(FATAL_ERROR "${path}: test name ${name} is already taken; "
                    "rename the case or give the module its own NAME_PREFIX")
            endif()
            list(APPEND names ${name})
            list(APPEND registered ${module}.${case})
            add_test(NAME ${name} COMMAND ${P_RUNNER} ${module}.${case})
            set(case_env "${env}")
            if(${case}_env)
                list(APPEND case_env "${${case}_env}")
            endif()
            set_tests_properties(${name} PROPERTIES ENVIRONMENT "${case_env}")
            foreach(key IN LISTS keys)
                set_tests_properties(${name} PROPERTIES ${key} "${prop_${key}}")
            endforeach()
            foreach(key IN LISTS ${case}_keys)
                set_tests_properties(${name} PROPERTIES ${key} "${${case}_${key}}")
            endforeach()
        endforeach()
    endforeach()

    if(P_LIST_FILE)
        list(JOIN registered "\n" listing)
        file(CONFIGURE OUTPUT ${P_LIST_FILE} CONTENT "@listing@\n" @ONLY)
    endif()
endfunction()
