# A warning must not fail a build by default, and must fail it with
# TELLVANE_WERROR=ON, as scripts/test builds.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/src)
file(WRITE ${WORK}/src/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(WarningsProbe LANGUAGES CXX)
include(${SETTINGS})
add_library(probe STATIC probe.cpp)
target_link_libraries(probe PRIVATE tellvane_settings)
")
file(WRITE ${WORK}/src/probe.cpp "int Probe() {\n    int unused = 0;\n    return 0;\n}\n")

function(build_probe name result)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/src -B ${WORK}/${name}
                            -DCMAKE_CXX_COMPILER=${CXX} ${ARGN}
                    RESULT_VARIABLE configured OUTPUT_QUIET)
    if(NOT configured EQUAL 0)
        message(FATAL_ERROR "${name}: the probe did not configure")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/${name}
                    RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT output MATCHES "unused-variable")
        message(FATAL_ERROR "${name}: the probe's warning did not show:\n${output}")
    endif()
    set(${result} ${built} PARENT_SCOPE)
endfunction()

build_probe(default built)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "a warning failed the default build")
endif()
build_probe(werror built -DTELLVANE_WERROR=ON)
if(built EQUAL 0)
    message(FATAL_ERROR "a warning did not fail the build with TELLVANE_WERROR=ON")
endif()
