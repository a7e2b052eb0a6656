# Builds the source tree with clang into a folder of its own, warnings as
# errors as in every preset, and fails on the first file clang warns about:
# the tree must build cleanly with both compilers.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... -P clang-build-check.cmake
find_program(CLANGXX clang++ REQUIRED)
find_program(CLANG clang REQUIRED)
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_C_COMPILER=${CLANG}
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DPWBATCH_BENCHMARKS=OFF
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with clang failed (${result})")
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} -j ${cores} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the tree does not build with clang (${result}): see the first error above")
endif()
