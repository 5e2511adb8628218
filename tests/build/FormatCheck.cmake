# Every C++ source of the project as clang-format lays it out (-DTOP, -DCLANG_FORMAT).
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${TOP}" "${TOP}/*.cpp" "${TOP}/*.h")
list(FILTER sources EXCLUDE REGEX "^(build[^/]*|\\.[^/]*)/")
# A build folder of another name holds generated sources.
list(FILTER sources EXCLUDE REGEX "(^|/)(CMakeFiles|[^/]*_autogen)/")
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
                WORKING_DIRECTORY "${TOP}" RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Not as clang-format lays it out:\n${report}")
endif()
