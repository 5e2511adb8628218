# cmake -DCPACK=... -DBUILD_DIR=... -DWORK=... -DEXPECTED=a|b -DPROGRAMS=a|b
#       -DDESKTOP=... -DMETAINFO=... -DCHANGELOG=... -P ValidatePackage.cmake
# Builds the Debian package into WORK and checks it without installing it:
# its files, the desktop entry and AppStream data it holds, lintian, the
# hardening of its programs (and of the build) and its changelog.
find_program(LINTIAN lintian)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
find_program(READELF readelf)
foreach(tool LINTIAN DESKTOP_FILE_VALIDATE APPSTREAMCLI DPKG_DEB DPKG_PARSECHANGELOG READELF)
    if(NOT ${tool})
        message("package tools missing (lintian, desktop-file-utils, appstream, dpkg-dev, binutils): not checked")
        return()
    endif()
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}: ${result}\n${output}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK})
file(GLOB deb ${WORK}/*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${WORK}, found: ${deb}")
endif()

set(root ${WORK}/contents)
run(${DPKG_DEB} --extract ${deb} ${root})
string(REPLACE "|" ";" expected "${EXPECTED}")
foreach(file IN LISTS expected)
    if(NOT EXISTS ${root}/${file})
        message(FATAL_ERROR "not in the package: ${file}")
    endif()
endforeach()

# desktop-file-validate exits 0 even on some errors, but prints nothing for a
# clean file; appstreamcli --strict fails on everything above pedantic hints.
run(${DESKTOP_FILE_VALIDATE} --no-hints ${root}/${DESKTOP})
if(NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate:\n${output}")
endif()
run(${APPSTREAMCLI} validate --no-net --strict ${root}/${METAINFO})

# Errors and warnings fail; so do the informational tags that say a program
# lacks hardening or carries sections that stripping removes.
execute_process(COMMAND ${LINTIAN} --display-info ${deb} OUTPUT_VARIABLE report
                ERROR_VARIABLE report)
string(REGEX MATCHALL "(^|\n)(E|W|I): [^\n]*" tags "${report}")
set(failing)
foreach(tag IN LISTS tags)
    string(STRIP "${tag}" tag)
    if(tag MATCHES "^[EW]: " OR tag MATCHES "^I: [^ ]+ (hardening-|binary-has-unneeded-section)")
        string(APPEND failing "${tag}\n")
    endif()
endforeach()
if(failing)
    message(FATAL_ERROR "lintian:\n${failing}")
endif()

# lintian guesses fortification from the calls a program makes (and is
# overridden where it guesses wrong); the compile commands show it.
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
    string(JSON command GET "${commands}" ${index} command)
    if(NOT command MATCHES " -D_FORTIFY_SOURCE=2 ")
        string(JSON source GET "${commands}" ${index} file)
        message(FATAL_ERROR "not fortified: ${source}")
    endif()
endforeach()

# lintian does not look for the stack protector.
string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
    run(${READELF} --dyn-syms --wide ${root}/${program})
    if(NOT output MATCHES "__stack_chk_fail")
        message(FATAL_ERROR "no stack protector in ${program}")
    endif()
endforeach()

# The package is the newest changelog entry, and AppStream knows every release.
run(${DPKG_DEB} --field ${deb} Version)
string(STRIP "${output}" version)
run(${DPKG_PARSECHANGELOG} --file ${CHANGELOG} --show-field Version)
string(STRIP "${output}" newest)
if(NOT version STREQUAL newest)
    message(FATAL_ERROR "package version ${version}, newest changelog entry ${newest}")
endif()
run(${DPKG_PARSECHANGELOG} --file ${CHANGELOG} --all --format rfc822)
string(REGEX MATCHALL "(^|\n)Version: [^\n]+" released "${output}")
file(READ ${root}/${METAINFO} metainfo)
foreach(release IN LISTS released)
    string(REGEX REPLACE "^\n?Version: " "" release "${release}")
    string(FIND "${metainfo}" "<release version=\"${release}\"" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "AppStream has no release ${release}")
    endif()
endforeach()
message("package valid and lintian clean: ${deb}\n${report}")
