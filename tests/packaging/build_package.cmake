# Builds the Debian package of the build tree afresh into OUT with CPack:
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUT=... -P build_package.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUT}"
    RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed (${result}):\n${log}")
endif()
file(GLOB packages "${OUT}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} .deb files in ${OUT}, not one:\n${log}")
endif()
message(STATUS "Built ${packages}")
