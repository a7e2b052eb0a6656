# Run by cmake --install (windows-zip/CMakeLists.txt sets the variables):
# installs beside the program every DLL that the installed program and
# plugins import, and the DLLs those import in turn, read from their import
# tables with objdump -p. A DLL Windows provides itself is left out; any
# other that is found in none of the folders stops the install.
#
#   PW_ROOTS        the installed files to start from, relative to the prefix
#   PW_DIRECTORIES  where the DLLs are looked for, in this order
#   PW_SYSTEM_DLLS  Windows' own DLLs, lower case (API sets are all Windows')
#   PW_OBJDUMP      the mingw-w64 objdump
#   PW_STRIP        the mingw-w64 strip, for cmake --install --strip
#
# CMake's own install(RUNTIME_DEPENDENCY_SET) is not used: its PE resolver
# lowercases the imported names before looking for them, so Qt6Core.dll is
# not found on a case-sensitive disk, and it strips nothing it installs.

# An install script runs with no policies set (include() scopes this).
cmake_policy(VERSION 3.25)

set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# The DLLs of each folder by lower-case name, as Windows matches them; the
# first folder that has one wins.
foreach(dir IN LISTS PW_DIRECTORIES)
    file(GLOB dlls LIST_DIRECTORIES false "${dir}/*.dll" "${dir}/*.DLL")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" key)
        if(NOT DEFINED "found_${key}")
            set("found_${key}" "${dll}")
        endif()
    endforeach()
endforeach()

function(pw_strip file)
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND "${PW_STRIP}" "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endfunction()

# The plugins are imported targets' files, which install() copies as they are.
foreach(root IN LISTS PW_ROOTS)
    if(root MATCHES "/")
        pw_strip("${prefix}/${root}")
    endif()
endforeach()

set(queue "")
foreach(root IN LISTS PW_ROOTS)
    list(APPEND queue "${prefix}/${root}")
endforeach()
set(shipped "")
while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${PW_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE table
        COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "\tDLL Name: [^\n]+" imports "${table}")
    foreach(line IN LISTS imports)
        string(REGEX REPLACE "^\tDLL Name: " "" name "${line}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" key)
        if(key IN_LIST PW_SYSTEM_DLLS OR key MATCHES "^(api|ext)-ms-win-" OR key IN_LIST shipped)
            continue()
        endif()
        if(NOT DEFINED "found_${key}")
            get_filename_component(by "${file}" NAME)
            message(FATAL_ERROR "${by} imports ${name}, which is not one of Windows' own DLLs"
                " (windows-zip/CMakeLists.txt) and is in none of: ${PW_DIRECTORIES}")
        endif()
        list(APPEND shipped "${key}")
        file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}" TYPE SHARED_LIBRARY
            FILES "${found_${key}}")
        get_filename_component(installed "${found_${key}}" NAME)
        pw_strip("${prefix}/${installed}")
        list(APPEND queue "${prefix}/${installed}")
    endforeach()
endwhile()
