# Configures the source tree into a scratch folder with extra options and
# checks the outcome: whether configuring succeeds, a line its output must
# hold, and a folder it must not generate. The scratch folder is removed.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DGENERATOR=... "-DOPTIONS=-Da=1;-Db=2"
#         -DEXPECT=success|failure -DMATCH=<regex> [-DABSENT=<folder>]
#         -P configure-check.cmake
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR} ${OPTIONS}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
message("${output}")
if(EXPECT STREQUAL "success" AND NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with ${OPTIONS} failed (${result})")
elseif(EXPECT STREQUAL "failure" AND result EQUAL 0)
    message(FATAL_ERROR "configuring with ${OPTIONS} succeeded")
endif()
if(NOT output MATCHES "${MATCH}")
    message(FATAL_ERROR "the configure output does not match '${MATCH}'")
endif()
if(ABSENT AND EXISTS ${BINARY_DIR}/${ABSENT})
    message(FATAL_ERROR "${ABSENT} was configured")
endif()
file(REMOVE_RECURSE ${BINARY_DIR})
