# Configures the source tree into a scratch folder as if Google Benchmark were
# not installed: configuring must still work, say that the benchmarks are left
# out, and generate no benchmark program.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... -P configure-without-benchmark.cmake
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring without Google Benchmark failed (${result})")
endif()
if(NOT output MATCHES "Google Benchmark not found[^\n]*benchmarks are left out")
    message(FATAL_ERROR "the configure output does not say that the benchmarks are left out")
endif()
if(EXISTS ${BINARY_DIR}/bench)
    message(FATAL_ERROR "the benchmark folder was configured: ${BINARY_DIR}/bench")
endif()
file(READ ${BINARY_DIR}/build.ninja ninja)
if(ninja MATCHES "bench_generator")
    message(FATAL_ERROR "build.ninja still builds bench_generator")
endif()
file(REMOVE_RECURSE ${BINARY_DIR})
