# cmake -DBUILD_DIR=... -DSTAGE=... -DEXPECTED=a|b -DDESKTOP=... -DMETAINFO=... -P ValidateInstall.cmake
# Installs BUILD_DIR into STAGE, checks that the EXPECTED files are there and
# validates the desktop entry and the AppStream metadata.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
    message("validators missing (desktop-file-utils, appstream): not checked")
    return()
endif()

file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

string(REPLACE "|" ";" expected "${EXPECTED}")
foreach(file IN LISTS expected)
    if(NOT EXISTS ${STAGE}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# desktop-file-validate exits 0 even on some errors, but prints nothing for a
# clean file; appstreamcli --strict fails on everything above pedantic hints.
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} --no-hints ${STAGE}/${DESKTOP}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${result}\n${output}")
endif()
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --strict ${STAGE}/${METAINFO}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate: ${result}\n${output}")
endif()
message("installed and valid: ${EXPECTED}")
